"""String labels made free of NUL characters, one to one, for the grouping
and lookups that pandas runs on Dask's workers.

pandas hashes strings as C strings, which end at the first NUL: grouping
"x", "x\\0y" and "x\\0z" gives one key. For the grouping, each label that
holds a NUL, or that starts with the escape character, is replaced by the
escape character and the hexadecimal digits of its UTF-8 bytes (bytes
labels: of their bytes); every other label stays as it is. The map is the
same on every partition and depends on the label alone, so partitions
encoded apart still agree, and no two labels share a key: a kept label
never starts with the escape, an encoded one always does. A partition with
no NUL and no escape character anywhere (the usual case) is returned as it
is, after one scan of its characters.
"""
import numpy as np
import pandas as pd

_ESCAPE = "\x01"


def is_text_dtype(dtype):
    """True for the columns whose labels may be strings pandas hashes as C
    strings: object and pandas' string dtypes (a categorical groups by its
    codes)."""
    return not isinstance(dtype, pd.CategoricalDtype) and (
        dtype == object or isinstance(dtype, pd.StringDtype))


def encoded(labels):
    """The pandas Series of labels with each string or bytes label that
    needs it encoded; other values (missing ones, numbers) as they are."""
    values = labels.to_numpy(dtype=object)
    if not _may_need(values):
        return labels
    return pd.Series([_encode(value) for value in values], index=labels.index,
                     name=labels.name, dtype=labels.dtype)


def decoded(levels):
    """The labels behind the encoded distinct labels (an Index or array),
    as an object array; levels that hold no encoded label (or are not
    strings: a categorical's, say) as they are."""
    if not is_text_dtype(levels.dtype):
        return levels
    values = np.asarray(levels, dtype=object)
    if not _may_need(values):
        return levels
    out = np.empty(len(values), dtype=object)
    out[:] = [_decode(value) for value in values]
    return out


# What pandas infers of an object array that may hold strings or bytes.
_TEXT_KINDS = ("string", "bytes", "mixed", "mixed-integer")


def _may_need(values):
    """False when no string or bytes in the object array holds a NUL or the
    escape character: from the inferred kind, or one join of the labels."""
    if pd.api.types.infer_dtype(values, skipna=True) not in _TEXT_KINDS:
        return False
    for nul, escape in (("\0", _ESCAPE), (b"\0", _ESCAPE.encode())):
        try:
            joined = nul[:0].join(values)
        except TypeError:
            continue
        return nul in joined or escape in joined
    return True  # labels of several kinds, or missing ones: each on its own


def _encode(value):
    if isinstance(value, str):
        if "\0" in value or value.startswith(_ESCAPE):
            return _ESCAPE + value.encode("utf-8", "surrogatepass").hex()
    elif isinstance(value, bytes):
        if b"\0" in value or value.startswith(_ESCAPE.encode()):
            return _ESCAPE.encode() + value.hex().encode("ascii")
    return value


def _decode(value):
    if isinstance(value, str) and value.startswith(_ESCAPE):
        return bytes.fromhex(value[1:]).decode("utf-8", "surrogatepass")
    if isinstance(value, bytes) and value.startswith(_ESCAPE.encode()):
        return bytes.fromhex(value[1:].decode("ascii"))
    return value
