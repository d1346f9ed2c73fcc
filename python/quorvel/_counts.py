"""Folds of groups given by their counts per group and stratum: what a
GROUP BY in a database, Spark or Polars gives, for data that do not fit in
one process."""
import numpy as np
import pandas as pd

from ._checks import check_column, check_folds_fit_groups, rng_of
from ._folds import cell_folds, placement_options
from ._labels import dense_ids
from ._sql_cells import bin_levels_if_continuous
from ._variables import check_breaks, is_fractional


def _column(counts, name, parameter):
    return counts[check_column(counts.columns, name, parameter, "counts")]


def _observation_counts(values, name):
    if not pd.api.types.is_numeric_dtype(values.dtype) or pd.api.types.is_bool_dtype(
            values.dtype):
        raise TypeError(f"Column {name!r} (n) of counts must be numeric, not {values.dtype}.")
    x = values.to_numpy(dtype=float, na_value=np.nan)
    bad = np.flatnonzero(~np.isfinite(x) | (x < 0) | (x != np.trunc(x)))
    if len(bad):
        raise ValueError(f"Column {name!r} (n) of counts must hold whole numbers of at least "
                         f"zero; row {bad[0]} is {x[bad[0]]}.")
    return x


def _labels_of(values, name, parameter):
    missing = pd.isna(values.to_numpy() if not isinstance(
        values.dtype, pd.CategoricalDtype) else values)
    if np.any(missing):
        count = int(np.sum(missing))
        raise ValueError(f"Column {name!r} ({parameter}) is missing in {count} "
                         f"{'row' if count == 1 else 'rows'} of counts.")
    return dense_ids(values.reset_index(drop=True), f"column {name!r} ({parameter})")


def stratified_group_folds_counts(counts, group, strata, n, n_splits=5, *,
                                  method="balance", refine=True, size_tolerance=0.01,
                                  shuffle=False, random_state=None, breaks=4, max_steps=None,
                                  max_table_bytes=None):
    """Stratified group folds from counts per group and stratum.

    Places whole groups into ``n_splits`` folds, spreading each stratum
    evenly, from the number of observations of each group in each stratum:
    what a ``GROUP BY`` in a database, Spark SQL, Polars or an Arrow pipeline
    gives. The placement needs nothing else, so each group gets exactly the
    fold that :func:`stratified_group_folds` gives it on the rows behind the
    counts (and that the R package's ``stratified_group_folds_counts()``
    gives, minus one).

    Rows of ``counts`` with the same group and stratum are added up; rows
    with a count of zero are ignored, so a group without any observation gets
    no fold. Labels are ordered as for the rows, so they must have the type
    of the rows' labels for the folds to match: the group ``"10"`` sorts
    before ``"9"``, the group ``10`` after ``9``.

    Parameters
    ----------
    counts : DataFrame
        One row per group and stratum.
    group, n : str
        The columns of ``counts`` that hold the group and the number of
        observations (whole numbers of at least zero).
    strata : str or list of str
        The column that holds the stratum, or several columns: several
        stratification variables, each balanced on its own (every row
        counts its observations once in each variable). With several
        columns the labels are taken as they are.
    n_splits : int, default=5
        The number of folds, at least 2 and at most the number of groups.
    breaks : int, default=4
        The number of bins into which a single ``strata`` column of floats
        that are not all whole numbers, with more than five distinct values,
        is cut at the quantiles of the rows behind the counts, with a
        :class:`StrataBinningWarning`, as :func:`stratified_group_folds` cuts
        such a ``y``: a whole number from 2 to the number of observations.
    method, refine, size_tolerance, shuffle, random_state, max_steps, max_table_bytes
        As in :func:`stratified_group_folds`.

    Returns
    -------
    DataFrame
        One row per group, in the order of the group labels: the group
        column (under its name in ``counts``) and ``fold``, from 0.

    Examples
    --------
    >>> import pandas as pd
    >>> from quorvel import stratified_group_folds_counts
    >>> counts = pd.DataFrame({"id": [1, 1, 2, 3, 3, 4, 5],
    ...                        "status": [0, 1, 0, 0, 1, 1, 0],
    ...                        "n": [2, 1, 3, 1, 1, 2, 2]})
    >>> stratified_group_folds_counts(counts, "id", "status", "n", n_splits=2)
       id  fold
    0   1     0
    1   2     1
    2   3     0
    3   4     1
    4   5     0
    """
    if not isinstance(counts, pd.DataFrame):
        raise TypeError(f"counts must be a pandas DataFrame, not {type(counts).__name__}.")
    group_values = _column(counts, group, "group")
    strata_names = [strata] if isinstance(strata, str) or np.isscalar(strata) else list(strata)
    if not strata_names:
        raise ValueError("strata must name at least one column of counts.")
    strata_values = [_column(counts, name, "strata") for name in strata_names]
    count_values = _column(counts, n, "n")
    if group == "fold":
        raise ValueError("The group column of counts can't be called 'fold': the result has "
                         "a column 'fold' beside it; rename the column first.")
    n_splits, method, refine, shuffle, bounds, size_tolerance = placement_options(
        n_splits, method, refine, shuffle, random_state, max_steps, max_table_bytes,
        size_tolerance)

    weight = _observation_counts(count_values, n)
    keep = weight > 0
    if not keep.any():
        raise ValueError(f"Column {n!r} (n) of counts must count at least one observation.")
    breaks = check_breaks(breaks, int(weight.sum()))
    g = _labels_of(group_values[keep], group, "group")
    weight = weight[keep]
    if len(strata_values) == 1 and is_fractional(strata_values[0].to_numpy()[keep]):
        # A strata column alone is binned as a y of one label per row is.
        labels = pd.Series(bin_levels_if_continuous(strata_values[0][keep], weight,
                                                    strata_names[0], breaks, stacklevel=3))
        variables = [_labels_of(labels, strata_names[0], "strata")]
    else:
        variables = [_labels_of(values[keep], name, "strata")
                     for name, values in zip(strata_names, strata_values)]
    n_strata = [s.n for s in variables]
    check_folds_fit_groups(n_splits, g.n)
    order = rng_of(random_state).permutation(g.n).astype(np.int32) if shuffle else None
    # One cell per row and variable.
    fold = cell_folds([g.ids] * len(variables), [s.ids for s in variables],
                      [weight] * len(variables), g.n, n_strata, n_splits, method, order,
                      refine, bounds, size_tolerance, names=strata_names)
    return pd.DataFrame({group: g.values, "fold": fold})
