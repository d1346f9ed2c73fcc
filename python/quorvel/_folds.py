"""Fold ids of rows: the worker behind every entry that starts from labels
per row, and the functional entry stratified_group_folds()."""
import numpy as np

from . import _engine
from ._bounds import (DEFAULT_MAX_STEPS, DEFAULT_MAX_TABLE_BYTES, bounded, check_bound,
                      many_strata, warn_many_strata)
from ._checks import (check_flag, check_folds_fit_groups, check_method,
                      check_n_splits, check_same_length, check_shuffle_seed,
                      check_size_tolerance, rng_of)
from ._labels import dense_ids
from ._variables import strata_variables


class Problem:
    """The recoded inputs of one call: the stratification variables (names,
    Labels) and the groups (Labels), all of one length n."""

    def __init__(self, y, groups, n_samples=None, breaks=4):
        if y is None:
            raise ValueError("The 'y' parameter should not be None.")
        if groups is None:
            raise ValueError("The 'groups' parameter should not be None.")
        self.names, self.variables = strata_variables(y, "y", breaks)
        self.group = dense_ids(groups, "groups")
        check_same_length(len(self.variables[0].ids), len(self.group.ids), n_samples)
        self.n = len(self.group.ids)

    @property
    def n_groups(self):
        return self.group.n

    def group_sizes(self):
        return np.bincount(self.group.ids, minlength=self.n_groups)


def placement_bounds(max_steps, max_table_bytes):
    return (check_bound(max_steps, "max_steps", DEFAULT_MAX_STEPS),
            check_bound(max_table_bytes, "max_table_bytes", DEFAULT_MAX_TABLE_BYTES))


def placement_options(n_splits, method, refine, shuffle, random_state, max_steps,
                      max_table_bytes, size_tolerance=0.01):
    """The options every entry takes alike, checked: (n_splits, method,
    refine, shuffle, bounds, size_tolerance)."""
    n_splits = check_n_splits(n_splits)
    method = check_method(method)
    refine = check_flag(refine, "refine")
    size_tolerance = check_size_tolerance(size_tolerance)
    shuffle = check_flag(shuffle, "shuffle")
    check_shuffle_seed(shuffle, random_state)
    bounds = placement_bounds(max_steps, max_table_bytes)
    return n_splits, method, refine, shuffle, bounds, size_tolerance


def row_folds(problem, n_splits, method, refine=True, placement=None,
              bounds=(DEFAULT_MAX_STEPS, DEFAULT_MAX_TABLE_BYTES), size_tolerance=0.01):
    """One fold id (0 .. n_splits - 1) per row.

    placement: None for the default order (computed from the groups
    themselves), or a function of the group sizes (by group id) that returns
    the group ids in the order of placement. size_tolerance: checked
    already (check_size_tolerance).
    """
    n_groups = problem.n_groups
    check_folds_fit_groups(n_splits, n_groups)
    n_strata = [variable.n for variable in problem.variables]
    for name, count in zip(problem.names, n_strata):
        if count > many_strata(problem.n):
            warn_many_strata(count, problem.n, name)
    order = None if placement is None else placement(problem.group_sizes())
    strata = [variable.ids for variable in problem.variables]
    return bounded(
        lambda max_steps, max_table_bytes: _engine.row_folds(
            strata, n_strata, problem.group.ids, n_groups, n_splits, method, order, refine,
            max_steps=max_steps, max_table_bytes=max_table_bytes,
            size_tolerance=size_tolerance),
        problem.n, n_groups, n_strata, n_splits, method, bounds, problem.names)


def cell_folds(groups, strata, counts, n_groups, n_strata, n_splits, method, order, refine,
               bounds, size_tolerance, names=None):
    """The fold (0-based) of each group id from the cells of every variable:
    per variable, each cell's group id, stratum id (from 0 within the
    variable) and count; n_strata the number of strata of each variable
    (names: their names); the options checked already (placement_options).
    Each variable counts every observation once."""
    # Each variable's strata follow those of the preceding variables.
    offsets = np.cumsum([0] + list(n_strata[:-1]))
    stratum = _joined([s + offset for s, offset in zip(strata, offsets)], np.int32)
    group = _joined(groups, np.int32)
    count = _joined(counts, np.float64)
    return bounded(
        lambda max_steps, max_table_bytes: _engine.cell_folds(
            group, stratum, count, n_groups, list(n_strata), n_splits, method, order, refine,
            max_steps=max_steps, max_table_bytes=max_table_bytes,
            size_tolerance=size_tolerance),
        float(counts[0].sum()), n_groups, n_strata, n_splits, method, bounds, names)


def _joined(arrays, dtype):
    if len(arrays) == 1:
        return np.ascontiguousarray(arrays[0], dtype=dtype)
    return np.concatenate(arrays).astype(dtype, copy=False)


def shuffled_placement(rng):
    return lambda sizes: rng.permutation(len(sizes)).astype(np.int32)


def stratified_group_folds(y, groups, n_splits=5, *, method="balance", refine=True,
                           size_tolerance=0.01, shuffle=False, random_state=None, breaks=4,
                           max_steps=None, max_table_bytes=None):
    """Stratified folds that keep every group whole, one fold id per sample.

    Each group (a patient, a site, a user) lands whole in one of ``n_splits``
    folds, while each stratum of ``y`` is spread as evenly as possible over
    the folds. The folds equal those of the R package's
    ``stratified_group_folds()`` on the same data, minus one.

    Parameters
    ----------
    y : array-like of shape (n_samples,), (n_samples, n_labels) or DataFrame
        The strata: one label per sample of any kind (numbers, strings,
        booleans, a pandas categorical), a 2-D array of 0/1 or booleans (a
        multi-label outcome: each column a label) or a DataFrame whose
        columns are several stratification variables, each balanced on its
        own. Missing values are refused. A continuous ``y`` (floats that
        are not all whole numbers, as a regression target) is cut into
        ``breaks`` bins at its quantiles, and so is every numeric DataFrame
        column with more than five distinct values (integers too), with a
        :class:`StrataBinningWarning`: the bins of the R package, which bins
        a vector and the columns of a data frame alike, so the folds are
        the same.
    groups : array-like of shape (n_samples,)
        The group of each sample; labels of any kind, as for ``y``.
    n_splits : int, default=5
        The number of folds, at least 2 and at most the number of groups.
        With as many folds as groups, each group is a fold of its own.
    method : {"balance", "greedy"}, default="balance"
        ``"balance"`` puts each group into the fold that minimises the mean
        over strata of the standard deviation, across folds, of the
        stratum's shares (the criterion of :func:`fold_balance`); near ties
        go to the smaller fold. ``"greedy"`` puts each group into the fold
        whose counts overlap least with the group's; it costs less per step,
        which pays off with many strata or folds.
    refine : bool, default=True
        Improve the placement afterwards by moving single groups between
        folds and swapping pairs of groups while that lowers the criterion.
        With method ``"balance"`` the groups are placed from several
        starts, each start is refined, and the best is kept (see
        ``size_tolerance``).
    size_tolerance : float, default=0.01
        How far apart the fold sizes may lie, as a share of the mean fold
        size, with ``refine=True``, method ``"balance"`` and one
        stratification variable. There only the starts whose range of fold
        sizes (largest minus smallest) is at most that of scikit-learn's
        placement (with ``shuffle=True``: of the balance rule's placement
        in the random order) or ``size_tolerance`` times the mean fold
        size compete on the criterion. The default, 0.01, gives folds never
        behind those of scikit-learn's ``StratifiedGroupKFold`` (both
        without shuffling) on both counts: a criterion at or below theirs,
        and fold sizes no further apart than theirs or within 1% of the
        mean fold size. Larger values trade even fold sizes for balance:
        starts with sizes further apart compete, and the criterion stays at
        or below scikit-learn's.
        ``float("inf")`` removes the bound, so that every refined start
        competes on the criterion alone: then the criterion is never above
        that of ``method="greedy"`` either, while the fold sizes may lie
        further apart than scikit-learn's. At least 0.01. No effect with
        ``refine=False`` or with ``method="greedy"``. With several
        stratification variables, whose starts compete on the criterion
        alone, it only bounds the sizes within one start: the default's
        own folds for every variable's levels pooled into one.
    shuffle : bool, default=False
        Place the groups in a random order instead of the fixed default
        order (larger groups first, then those whose strata differ most from
        what a fold is expected to hold). For repeats that keep the balance
        use :class:`RepeatedStratifiedGroupKFold`.
    random_state : int, numpy Generator or None, default=None
        The seed of the random order; only with ``shuffle=True``.
    breaks : int, default=4
        The number of quantile bins of a continuous stratification variable.
    max_steps : float, default=5e10
        Bound on the estimated steps of the placement; a call above it
        raises :class:`TooCostlyError` before any work. ``math.inf`` goes
        ahead anyway.
    max_table_bytes : float, default=2**31
        Bound on the bytes of the strata x folds tables, likewise.

    Returns
    -------
    folds : ndarray of int32 of shape (n_samples,)
        The fold of each sample, from 0 to ``n_splits - 1``.

    Raises
    ------
    ValueError
        When ``n_splits`` is below 2 or above the number of groups,
        ``size_tolerance`` is below 0.01, ``y`` and ``groups`` differ in
        length, or a label is missing.
    TypeError
        When a parameter has the wrong type or the labels do not sort.

    Examples
    --------
    >>> from quorvel import stratified_group_folds
    >>> y = ["yes", "no", "no", "yes", "no", "no", "yes", "no"]
    >>> groups = ["ann", "ann", "bob", "bob", "cy", "dee", "dee", "eve"]
    >>> stratified_group_folds(y, groups, n_splits=2)
    array([0, 0, 1, 1, 1, 0, 0, 1], dtype=int32)
    """
    n_splits, method, refine, shuffle, bounds, size_tolerance = placement_options(
        n_splits, method, refine, shuffle, random_state, max_steps, max_table_bytes,
        size_tolerance)
    problem = Problem(y, groups, breaks=breaks)
    placement = shuffled_placement(rng_of(random_state)) if shuffle else None
    return row_folds(problem, n_splits, method, refine, placement, bounds, size_tolerance)
