"""Recoding of labels to dense ids, in the order the R package gives them.

The ids follow the sorted distinct values, never the order of first
appearance, so they do not depend on the row order, and the same data give
the same ids (hence the same folds) in Python and in R: numbers by value,
strings by code point (R's C locale), booleans False before True, and a
categorical by its categories, unused ones dropped (as R's factor levels).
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
    array = np.asarray(values)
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
    if dtype is not None and dtype.kind == "c":
        raise TypeError(f"{name} must hold numbers, strings or booleans, not complex numbers.")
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
    order = _sort_order(uniques, name)
    rank = np.empty(len(order), dtype=np.int32)
    rank[order] = np.arange(len(order), dtype=np.int32)
    return Labels(rank[codes], np.asarray(uniques)[order])


def _ids_by_counting(x, name):
    """Whole numbers within a range not much wider than the data: ids from a
    table of the values present, in linear time instead of a hash or a sort,
    in the engine's code as the R package recodes them. None when the values
    do not qualify."""
    n = len(x)
    if n == 0:
        return None
    max_span = min(2 * n + 1e6, np.iinfo(np.int32).max)
    if x.dtype.kind == "f":
        if np.isnan(x).any():
            return None  # refused with the element's position by the caller
        recoded = _engine.recode_whole_numbers(np.ascontiguousarray(x, dtype=np.float64),
                                               max_span)
        if recoded is None:
            return None
        return Labels(recoded[0], recoded[1].astype(x.dtype))
    kind = x.dtype
    if kind == np.int32:
        recoded = _engine.recode_whole_numbers(np.ascontiguousarray(x), max_span)
        return None if recoded is None else Labels(*recoded)
    # Other integers and booleans: their offsets from the smallest value.
    if kind.kind == "b":
        x = x.view(np.uint8)
    low, high = x.min(), x.max()
    if float(high) - float(low) + 1 > max_span:
        return None
    recoded = _engine.recode_whole_numbers((x - low).astype(np.int32), max_span)
    return Labels(recoded[0], (recoded[1] + low).astype(kind))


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
    uniques = np.asarray(uniques)
    if uniques.dtype != object:
        if uniques.dtype.kind == "c":
            raise TypeError(f"{name} must hold numbers, strings or booleans, not complex numbers.")
        return np.argsort(uniques, kind="stable")
    kinds = {_kind(value) for value in uniques}
    if len(kinds) != 1 or None in kinds:
        described = ", ".join(sorted(str(kind) for kind in kinds))
        raise TypeError(
            f"{name} must hold labels of one kind (numbers, strings or booleans) "
            f"that sort, not a mix of {described}."
        )
    kind = kinds.pop()
    if kind == "number":
        keyed = [float(value) if isinstance(value, float) else value for value in uniques]
        return np.array(sorted(range(len(keyed)), key=keyed.__getitem__), dtype=np.intp)
    # str compares by code point, bytes by byte: R's C locale.
    return np.array(sorted(range(len(uniques)), key=uniques.__getitem__), dtype=np.intp)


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
        return "time"
    return None
