"""Placement of the groups from counts made one stratification variable at a
time: what one GROUP BY (group, stratum) per variable gives, in a SQL
database or on Dask's workers.

Each variable's cells hold the rows of one group in one stratum; only the
cells reach this process, never the rows, so its memory grows with the
groups (times the strata), not with the rows. The engine is called as the
counts entry calls it, with the cells of every variable one after the
other, so each group gets the fold the rows in memory give it.
"""
import numpy as np
import pandas as pd

from ._bounds import many_strata, warn_many_strata
from ._checks import check_folds_fit_groups, rng_of
from ._folds import cell_folds
from ._labels import dense_ids
from ._variables import MAX_UNBINNED_VALUES, bins_at_quantiles, check_breaks, is_fractional


class VariableCells:
    """The cells of one stratification variable.

    group : ndarray of int32, the 0-based id of each cell's group (ids in
        the order of the group labels);
    codes : ndarray of ints, the position of each cell's stratum in levels;
    levels : array of the distinct stratum labels (each of some cell), as
        read back;
    count : ndarray of float64, the rows of each cell.
    """

    __slots__ = ("name", "group", "codes", "levels", "count")

    def __init__(self, name, group, codes, levels, count):
        self.name = name
        self.group = group
        self.codes = codes
        self.levels = levels
        self.count = count


def is_continuous(labels):
    """Numbers (not booleans, not a categorical) are binned when there are
    many of them, as the columns of a DataFrame are in memory."""
    dtype = getattr(labels, "dtype", None)
    return (dtype is not None and not isinstance(dtype, pd.CategoricalDtype)
            and pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_bool_dtype(dtype))


def bin_levels_if_continuous(levels, weight, name, breaks=4, stacklevel=4):
    """The distinct stratum labels, or their bins (1, 2, ...) at the
    quantiles of the rows behind them (weight: the rows of each label),
    with the warning the rows in memory give."""
    if not is_continuous(levels):
        return levels
    distinct, position = np.unique(np.asarray(levels, dtype=float), return_inverse=True)
    if len(distinct) <= MAX_UNBINNED_VALUES:
        return levels
    weight = np.bincount(position, weights=weight, minlength=len(distinct))
    return bins_at_quantiles(distinct, weight, name, breaks, stacklevel)[position]


def place_variable_cells(variables, n_groups, n_splits, method, refine, shuffle,
                         random_state, bounds, breaks=4, size_tolerance=0.01):
    """The fold (0-based) of each group id from the cells of every variable
    (a list of VariableCells over the same rows and groups); the options
    checked already (placement_options)."""
    n_rows = float(variables[0].count.sum())
    breaks = check_breaks(breaks, int(n_rows))
    check_folds_fit_groups(n_splits, n_groups)
    order = (rng_of(random_state).permutation(n_groups).astype(np.int32) if shuffle
             else None)
    strata, n_strata = [], []
    for cells in variables:
        levels = cells.levels
        if len(variables) > 1 or is_fractional(levels):
            weight = np.bincount(cells.codes, weights=cells.count, minlength=len(levels))
            levels = bin_levels_if_continuous(levels, weight, cells.name, breaks)
        # The ids of the levels, in the order of the labels of the rows.
        ids = dense_ids(levels, f"column {cells.name!r} (strata)")
        strata.append(ids.ids[cells.codes])
        n_strata.append(ids.n)
    for cells, count in zip(variables, n_strata):
        if count > many_strata(n_rows):
            warn_many_strata(count, int(n_rows), repr(cells.name))
    return cell_folds([cells.group for cells in variables], strata,
                      [cells.count for cells in variables], n_groups, n_strata, n_splits,
                      method, order, refine, bounds, size_tolerance,
                      names=[cells.name for cells in variables])
