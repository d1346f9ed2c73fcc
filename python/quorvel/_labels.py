"""Recoding of labels to dense ids, in the order the R package gives them.

The ids follow the sorted distinct values, never the order of first
appearance, so they do not depend on the row order, and the same data give
the same ids (hence the same folds) in Python and in R: numbers by value,
strings by code point (R's C locale), booleans False before True, and a
categorical by its categories, unused ones dropped (as R's factor levels).

Integers of every width are recoded exactly, uint64 labels beyond 2**63
included. Strings that hold NUL characters (which R cannot hold) stay
distinct from each other and from their prefixes, and sort by code point.
Every id array is new: nothing that the caller can still write into reaches
the engine, which reads the ids without the GIL.
"""
import datetime
import numbers

import numpy as np
import pandas as pd

from . import _engine


class Labels:
    """Dense ids of one label vector.

    Attributes
    ----------
    ids : ndarray of int32
        The 0-based id of each element.
    values : ndarray
        The label of each id, in increasing order.
    """

    __slots__ = ("ids", "values")

    def __init__(self, ids, values):
        self.ids = ids
        self.values = values

    @property
    def n(self):
        return len(self.values)


def as_array(values, name):
    """values (not a pandas object) as a numpy array. Strings taken from a
    list keep trailing NUL characters, which a numpy string array drops."""
    if _is_sparse(values):
        raise TypeError(f"{name} must be dense, not a sparse {type(values).__name__}; convert "
                        "it first, e.g. with .toarray().")
    array = np.asarray(values)
    if array.dtype.kind in "US" and not isinstance(values, np.ndarray):
        kept = np.asarray(values, dtype=object)
        if _strings_with_nul(kept.ravel()):
            return kept
    return array


def _is_sparse(values):
    if getattr(values, "format", None) is None or not hasattr(values, "tocsr"):
        return False
    try:
        from scipy import sparse
    except ImportError:  # pragma: no cover - scipy comes with scikit-learn
        return False
    return sparse.issparse(values)


def as_1d(values, name):
    """A 1-D array (or pandas Series/Categorical) of the labels."""
    if isinstance(values, pd.DataFrame):
        if values.shape[1] != 1:
            raise ValueError(
                f"{name} must be one column of labels, not a DataFrame of "
                f"{values.shape[1]} columns."
            )
        values = values.iloc[:, 0]
    if isinstance(values, (pd.Series, pd.Categorical, pd.Index)):
        return values
    if isinstance(values, (str, bytes)) or np.ndim(values) == 0:
        raise TypeError(f"{name} must be a sequence of labels, not {type(values).__name__}.")
    array = as_array(values, name)
    if array.ndim == 2 and array.shape[1] == 1:
        array = array[:, 0]
    if array.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {array.shape}.")
    return array


def dense_ids(values, name):
    """The dense ids of 1-D labels; missing values raise ValueError, labels
    that have no order (complex numbers, mixed kinds) TypeError."""
    values = as_1d(values, name)
    if isinstance(getattr(values, "dtype", None), pd.CategoricalDtype):
        return _categorical_ids(pd.Categorical(values), name)
    dtype = getattr(values, "dtype", None)
    check_label_dtype(dtype, name)
    if dtype is not None and dtype.kind in "mM":
        values = pd.Series(values)
    if isinstance(dtype, np.dtype) and dtype.kind in "iufb":
        counted = _ids_by_counting(np.asarray(values), name)
        if counted is not None:
            return counted
    if isinstance(values, (pd.Series, pd.Index)) and values.dtype == object:
        # pandas wraps a Series' object uniques in an Index, which warns
        # (FutureWarning) when they are numbers; the array's are not wrapped.
        values = values.to_numpy()
    codes, uniques = pd.factorize(values, sort=False, use_na_sentinel=True)
    _refuse_missing(codes, name)
    if len(codes) == 0:
        return Labels(codes.astype(np.int32), np.asarray(uniques))
    uniques = np.asarray(uniques)
    if _is_text(uniques) and holds_nul(values):
        # pandas hashes strings as C strings, which end at a NUL: "a\0b" and
        # "a" would be one label.
        codes, uniques = _factorize_exactly(values)
    order = _sort_order(uniques, name)
    rank = np.empty(len(order), dtype=np.int32)
    rank[order] = np.arange(len(order), dtype=np.int32)
    return Labels(rank[codes], uniques[order])


def check_label_dtype(dtype, name):
    """Refuses the dtypes whose values are not labels that sort, from the
    dtype alone (a Dask column is refused before any of it is read)."""
    if dtype is None:
        return
    if dtype.kind == "c":
        raise TypeError(f"{name} must hold numbers, strings or booleans, not complex numbers.")
    if isinstance(dtype, pd.IntervalDtype):
        raise TypeError(f"{name} must hold numbers, strings, booleans or dates, not Interval "
                        "labels; convert them first (to strings, say, with .astype(str)).")


def _is_text(uniques):
    """True for distinct labels that are strings or bytes."""
    if uniques.dtype.kind in "US":
        return True
    return (uniques.dtype == object and len(uniques) > 0
            and isinstance(uniques[0], (str, bytes)))


# Strings are joined in blocks of this many to look for a NUL.
_NUL_BLOCK = 1 << 16


def holds_nul(values):
    """True when some string (or bytes) label holds a NUL character: a 1-D
    numpy array of strings or bytes, or any 1-D sequence of labels. A numpy
    string array stores its elements NUL-padded to a fixed width, so only a
    NUL followed by a non-NUL character is one of the label's own."""
    if isinstance(values, np.ndarray) and values.dtype.kind in "US":
        return _fixed_width_nul(values)
    return _strings_with_nul(np.asarray(values, dtype=object))


def _fixed_width_nul(values):
    """True when an element of the numpy string (U) or bytes (S) array has a
    NUL before a non-NUL character."""
    unit = np.uint32 if values.dtype.kind == "U" else np.uint8
    width = values.dtype.itemsize // np.dtype(unit).itemsize
    if width < 2 or len(values) == 0:
        return False
    units = np.ascontiguousarray(values).view(unit).reshape(len(values), width)
    rows = max(1, _NUL_BLOCK * 16 // width)
    for start in range(0, len(units), rows):
        block = units[start:start + rows]
        if ((block[:, :-1] == 0) & (block[:, 1:] != 0)).any():
            return True
    return False


def _strings_with_nul(values):
    """True when the 1-D object array holds a str with a NUL character or a
    bytes with a NUL byte."""
    for start in range(0, len(values), _NUL_BLOCK):
        block = values[start:start + _NUL_BLOCK]
        if _block_has_nul(block):
            return True
    return False


def _block_has_nul(block):
    for nul in ("\0", b"\0"):
        try:
            return nul in nul[:0].join(block)
        except TypeError:
            pass
    # Labels of several kinds (refused when sorted, unless missing values
    # among strings): each string or bytes on its own.
    return any((isinstance(value, str) and "\0" in value)
               or (isinstance(value, bytes) and b"\0" in value) for value in block)


def factorize(values):
    """(codes, uniques) of labels in order of first appearance, as
    pd.factorize() gives them, but with strings that differ after a NUL kept
    apart (pandas hashes strings as C strings)."""
    codes, uniques = pd.factorize(values)
    if _is_text(np.asarray(uniques)) and holds_nul(values):
        codes, uniques = _factorize_exactly(values)
    return codes, uniques


def _factorize_exactly(values):
    """(codes, uniques) in order of first appearance (a numpy string array:
    in sorted order), by the labels' own equality."""
    if isinstance(values, np.ndarray) and values.dtype.kind in "US":
        uniques, codes = np.unique(values, return_inverse=True)
        return codes.reshape(-1), uniques
    values = np.asarray(values, dtype=object)
    index = {}
    codes = np.fromiter((index.setdefault(value, len(index)) for value in values),
                        dtype=np.intp, count=len(values))
    uniques = np.empty(len(index), dtype=object)
    uniques[:] = list(index)
    return codes, uniques


def _ids_by_counting(x, name):
    """Whole numbers within a range not much wider than the data: ids from a
    table of the values present, in linear time instead of a hash or a sort,
    in the engine's code as the R package recodes them. None when the values
    do not qualify."""
    n = len(x)
    if n == 0:
        return None
    max_span = min(2 * n + 1e6, np.iinfo(np.int32).max)
    kind = x.dtype
    if kind.kind == "f":
        if np.isnan(x).any():
            return None  # refused with the element's position by the caller
        x = x.astype(np.float64, copy=False)
    elif kind.kind == "b":
        x = x.view(np.uint8)
    # Integers of every width as they are, in native byte order.
    x = np.ascontiguousarray(x, dtype=x.dtype.newbyteorder("="))
    try:
        recoded = _engine.recode_whole_numbers(x, max_span)
    except ValueError:
        raise ValueError(f"{name} changed while it was being read (another thread "
                         "wrote into it); pass a copy, or wait for the writer.") from None
    if recoded is None:
        return None
    ids, values = recoded
    return Labels(ids, values.astype(kind))


def _categorical_ids(values, name):
    codes = values.codes
    _refuse_missing(codes, name)
    present = np.bincount(codes, minlength=len(values.categories)) > 0
    rank = (np.cumsum(present) - 1).astype(np.int32)
    return Labels(rank[codes], np.asarray(values.categories)[present])


def _refuse_missing(codes, name):
    missing = np.flatnonzero(codes < 0)
    if len(missing):
        raise ValueError(
            f"{name} must not contain missing values; element {missing[0]} is missing."
        )


def _sort_order(uniques, name):
    """Positions of the distinct values in increasing order, as R sorts them."""
    if uniques.dtype != object:
        if uniques.dtype.kind == "c":
            raise TypeError(f"{name} must hold numbers, strings or booleans, not complex numbers.")
        return np.argsort(uniques, kind="stable")
    kinds = [_kind(value) for value in uniques]
    if None in kinds:
        other = uniques[kinds.index(None)]
        raise TypeError(
            f"{name} must hold numbers, strings, booleans or dates, not "
            f"{type(other).__name__} labels such as {other!r}; convert them first (to "
            "strings, say, with .astype(str)).")
    if len(set(kinds)) != 1:
        described = ", ".join(sorted(set(kinds)))
        raise TypeError(
            f"{name} must hold labels of one kind (numbers, strings, booleans or dates) "
            f"that sort, not a mix of {described}."
        )
    keyed = uniques
    if kinds[0] == "number":
        keyed = [float(value) if isinstance(value, float) else value for value in uniques]
    # str compares by code point, bytes by byte: R's C locale.
    try:
        return np.array(sorted(range(len(keyed)), key=keyed.__getitem__), dtype=np.intp)
    except TypeError as error:
        raise TypeError(f"{name} holds labels that do not compare with each other "
                        f"({error}); convert them to one kind first, e.g. timestamps "
                        "all with or all without a time zone.") from None


def _kind(value):
    if isinstance(value, str):
        return "string"
    if isinstance(value, bytes):
        return "bytes"
    if isinstance(value, (bool, np.bool_)):
        return "number"
    if isinstance(value, numbers.Real):
        return "number"
    if isinstance(value, (datetime.date, np.datetime64)):
        return "date"
    return None
