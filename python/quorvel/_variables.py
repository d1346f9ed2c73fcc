"""Stratification variables from y, as the R package takes its strata.

y is one of
  * one label per row (any 1-D array-like, a pandas Series or categorical):
    one variable; a continuous one (floats that are not all whole numbers)
    is binned at its quantiles;
  * a DataFrame: each column a variable, numeric columns with more than five
    distinct values binned at their quantiles (as the R package bins the
    columns of a data frame, one column or several);
  * a 2-D array of 0/1 or booleans: each column a label of a multi-label
    outcome, whose False and True are its two strata.
Each variable is balanced on its own: a row counts once in one stratum of
each variable, never in a joint cell of their combinations.
"""
import numbers
import warnings

import numpy as np
import pandas as pd

from . import _engine
from ._labels import Labels, as_array, dense_ids

# Numeric DataFrame columns with more distinct values than the engine's
# threshold are binned (rsample uses the same one).
MAX_UNBINNED_VALUES = _engine.MAX_UNBINNED_VALUES


class StrataBinningWarning(UserWarning):
    """A continuous stratification variable was cut into bins at its
    quantiles."""


def strata_variables(y, name="y", breaks=4):
    """Returns (names, [Labels per variable]), every variable as long as y."""
    if isinstance(y, pd.DataFrame):
        if y.shape[1] == 0:
            raise ValueError(f"{name} must hold at least one stratification variable, not none.")
        names = _unique_names([str(column) for column in y.columns])
        breaks = check_breaks(breaks, len(y))
        variables = []
        for j, column in enumerate(names):
            values = _bin_if_continuous(y.iloc[:, j], column, breaks)
            where = name if y.shape[1] == 1 else f"{name} column {column!r}"
            variables.append(dense_ids(values, where))
        return names, variables
    if isinstance(y, (pd.Series, pd.Categorical, pd.Index)):
        return [name], [dense_ids(_bin_if_fractional(y, name, breaks), name)]
    if isinstance(y, (str, bytes)) or np.ndim(y) == 0:
        raise TypeError(f"{name} must be a sequence of labels, not {type(y).__name__}.")
    array = as_array(y, name)
    if array.ndim > 2:
        raise ValueError(f"{name} must be 1-D (one label per sample) or 2-D (samples x "
                         f"labels, or a DataFrame of variables), not of shape {array.shape}.")
    # One column is one variable, whether it holds labels or not: a column of
    # 0/1 labels gives the same strata either way.
    if array.ndim == 2 and array.shape[1] == 1:
        array = array[:, 0]
    if array.ndim == 2:
        return _label_matrix_variables(array, name)
    return [name], [dense_ids(_bin_if_fractional(array, name, breaks), name)]


def check_breaks(breaks, n):
    """The number of bins of a continuous variable: a whole number from 2 to
    the number of samples (or 4, the default, for fewer)."""
    if isinstance(breaks, bool) or not isinstance(breaks, numbers.Integral):
        raise TypeError(f"breaks must be an integer, not {type(breaks).__name__} ({breaks!r}).")
    limit = max(4, n)
    if not 2 <= breaks <= limit:
        raise ValueError(f"breaks must be from 2 to {limit} (the number of samples), not "
                         f"{breaks}: more bins than samples can't be filled.")
    return int(breaks)


def _bin_if_fractional(values, name, breaks):
    """One label per sample is binned only when it is plainly continuous
    (floats, not all whole numbers), so that integer class labels, however
    many, stay classes."""
    dtype = getattr(values, "dtype", None)
    if not isinstance(dtype, np.dtype) or not is_fractional(values):
        return values
    x = np.asarray(values)
    return _bin_if_continuous(pd.Series(x), name, check_breaks(breaks, len(x)), stacklevel=5)


def _label_matrix_variables(array, name):
    if array.shape[1] == 0:
        raise ValueError(f"{name} must have at least one column of labels.")
    if array.dtype.kind == "b":
        labels = array
    else:
        if array.dtype.kind not in "iuf" and array.dtype != object:
            raise ValueError(
                f"{name} as a 2-D array must hold labels, True/False or 0/1, not {array.dtype} values."
            )
        frame = pd.DataFrame(array)
        missing = frame.isna().to_numpy()
        if missing.any():
            row, column = np.argwhere(missing)[0]
            raise ValueError(
                f"{name} must not contain missing values; row {row} of column {column} is missing."
            )
        try:
            numeric = array.astype(float)
        except (TypeError, ValueError):
            numeric = None
        if numeric is None or not np.isin(numeric, (0.0, 1.0)).all():
            raise ValueError(
                f"{name} as a 2-D array must hold labels, True/False or 0/1, not other values."
            )
        labels = numeric == 1.0
    names = [f"label{j + 1}" for j in range(labels.shape[1])]
    return names, [_boolean_ids(labels[:, j]) for j in range(labels.shape[1])]


def _boolean_ids(column):
    present_true = bool(column.any())
    present_false = not bool(column.all())
    if present_true and present_false:
        return Labels(column.astype(np.int32), np.array([False, True]))
    return Labels(np.zeros(len(column), dtype=np.int32), np.array([present_true]))


def _unique_names(names):
    seen = {}
    result = []
    for index, column in enumerate(names):
        column = column if column else f"strata{index + 1}"
        if column in seen:
            seen[column] += 1
            column = f"{column}_{seen[column]}"
        else:
            seen[column] = 0
        result.append(column)
    return result


def _bin_if_continuous(values, column, breaks, stacklevel=4):
    """A numeric column with many distinct values would make a stratum of
    every value: it is cut at its quantiles into `breaks` bins (bins 1 to
    `breaks`, as the R package cuts it), with a warning."""
    dtype = values.dtype
    if (isinstance(dtype, pd.CategoricalDtype) or pd.api.types.is_bool_dtype(dtype)
            or not pd.api.types.is_numeric_dtype(dtype)):
        return values
    if values.isna().any():
        return values  # refused with the element's position by dense_ids()
    distinct, position, count = np.unique(values.to_numpy(dtype=float), return_inverse=True,
                                          return_counts=True)
    if len(distinct) <= MAX_UNBINNED_VALUES:
        return values
    return bins_at_quantiles(distinct, count, column, breaks, stacklevel)[position]


def bins_at_quantiles(distinct, weight, name, breaks, stacklevel):
    """The bin (1, 2, ...) of each sorted distinct value at the quantiles of
    the rows behind them (weight: the rows of each), with the warning. The
    engine computes the cuts (R's quantile() of type 7) and the bins
    (intervals closed on the right), as for the R package."""
    bins = min(breaks, len(distinct))
    distinct = np.ascontiguousarray(distinct, dtype=np.float64)
    cuts = _engine.quantile_cuts(distinct, np.asarray(weight, dtype=np.float64), bins)
    warnings.warn(
        f"Stratifying by {name!r} in {len(cuts) + 1} bins at its quantiles: it is "
        f"numeric with {len(distinct)} distinct values (set breaks to change the number of "
        "bins).",
        StrataBinningWarning,
        stacklevel=stacklevel + 1,
    )
    return _engine.quantile_bins(distinct, cuts)


def is_fractional(labels):
    """Floats that are not all whole numbers: a single variable of such
    labels is a continuous target, binned at its quantiles."""
    x = np.asarray(labels)
    return x.dtype.kind == "f" and not np.isnan(x).any() and not np.all(x == np.round(x))
