"""scikit-learn cross-validators on the group-level engine."""
import inspect
import math

import numpy as np
from sklearn.model_selection import BaseCrossValidator

from . import _engine
from ._bounds import DEFAULT_MAX_STEPS, DEFAULT_MAX_TABLE_BYTES, check_repeat_cost
from ._checks import (check_count, check_flag, check_method, check_n_splits,
                      check_shuffle_seed, check_size_tolerance, rng_of)
from ._folds import Problem, placement_bounds, row_folds, shuffled_placement
from ._repeats import repeat_placement

try:  # scikit-learn 1.3 and later route `groups` to splitters with this mixin
    from sklearn.model_selection._split import GroupsConsumerMixin as _GroupsConsumer
except ImportError:  # pragma: no cover - older scikit-learn
    class _GroupsConsumer:
        pass


def n_samples_of(X):
    if X is None:
        return None
    shape = getattr(X, "shape", None)
    if shape is not None and len(shape) > 0:
        return int(shape[0])
    return len(X)


def splits_of_folds(folds, n_folds):
    """The (train, test) index arrays of each fold, in fold order."""
    sizes = np.bincount(folds, minlength=n_folds)
    for fold in range(n_folds):
        yield _engine.fold_split(folds, fold, int(sizes[fold]))


class _GroupFoldsSplitter(_GroupsConsumer, BaseCrossValidator):
    """What the splitters share: the checks of the bounds and the problem."""

    def _bounds(self):
        return placement_bounds(self.max_steps, self.max_table_bytes)

    def _problem(self, X, y, groups):
        return Problem(y, groups, n_samples_of(X), self.breaks)

    def _iter_test_indices(self, X=None, y=None, groups=None):
        for _, test in self.split(X, y, groups):
            yield test

    # The parameters of scikit-learn's namesake, which the repr always shows;
    # quorvel's own ones it shows where they differ from their default.
    _sklearn_parameters = ()

    @classmethod
    def _parameters(cls):
        """The parameters of __init__, each kept as an attribute of its name."""
        parameters = dict(inspect.signature(cls.__init__).parameters)
        del parameters["self"]
        return parameters

    def get_params(self, deep=True):
        """Get the parameters of this splitter, as an estimator's.

        What :func:`sklearn.base.clone` copies: a splitter made from them
        splits as this one does.

        Parameters
        ----------
        deep : bool, default=True
            Ignored: a splitter holds no estimators.

        Returns
        -------
        params : dict
            The parameters of the constructor, by name.
        """
        return {name: getattr(self, name) for name in self._parameters()}

    def set_params(self, **params):
        """Set the parameters of this splitter, as an estimator's.

        They are checked when the splitter next splits.

        Parameters
        ----------
        **params : dict
            Parameters of the constructor, by name.

        Returns
        -------
        self : splitter
            This splitter.
        """
        names = self._parameters()
        for name, value in params.items():
            if name not in names:
                raise ValueError(f"Invalid parameter {name!r} for splitter "
                                 f"{type(self).__name__}. Valid parameters are: "
                                 f"{sorted(names)!r}.")
            setattr(self, name, value)
        return self

    def __repr__(self):
        shown = []
        for name, parameter in sorted(self._parameters().items()):
            value = getattr(self, name, None)
            if name in self._sklearn_parameters or not _same(value, parameter.default):
                shown.append(f"{name}={value!r}")
        return f"{type(self).__name__}({', '.join(shown)})"


def _same(value, default):
    try:
        return bool(value == default) and type(value) is type(default)
    except (TypeError, ValueError):
        return False


class StratifiedGroupKFold(_GroupFoldsSplitter):
    """Stratified K-fold iterator that keeps every group whole.

    A drop-in for scikit-learn's ``StratifiedGroupKFold``: each group lands
    whole in one fold, and each stratum of ``y`` is spread as evenly as whole
    groups allow. The folds are those of :func:`stratified_group_folds`, and
    of the R package's ``stratified_group_folds()`` on the same data.

    The first three parameters come in scikit-learn's order and may be
    given by position, ``StratifiedGroupKFold(5, True, 0)``; quorvel's own
    options are keyword-only.

    Parameters
    ----------
    n_splits : int, default=5
        The number of folds, at least 2 and at most the number of groups.
    shuffle : bool, default=False
        Place the groups in a random order instead of the fixed default
        order. For repeats that keep the balance use
        :class:`RepeatedStratifiedGroupKFold`.
    random_state : int, numpy Generator or None, default=None
        The seed of the random order; only with ``shuffle=True``.
    method : {"balance", "greedy"}, default="balance"
        The placement rule; see :func:`stratified_group_folds`.
    refine : bool, default=True
        Improve the placement by moves and swaps of groups while that lowers
        the balance criterion.
    size_tolerance : float, default=0.01
        How far apart the fold sizes may lie, as a share of the mean fold
        size, where a placement of fold sizes further apart than
        scikit-learn's would balance the strata better; at least 0.01. The
        default gives folds never behind scikit-learn's
        ``StratifiedGroupKFold`` on both the criterion and the range of
        fold sizes; larger values trade even fold sizes for balance, and
        ``float("inf")`` removes the bound (the criterion is then never
        above that of ``method="greedy"`` either). No effect with
        ``refine=False`` or ``method="greedy"``; with several
        stratification variables it only bounds one start's sizes; see
        :func:`stratified_group_folds`.
    breaks : int, default=4
        The number of quantile bins of a continuous ``y`` (a regression
        target); see :func:`stratified_group_folds`.
    max_steps : float, default=5e10
        Bound on the estimated steps of the placement (``math.inf`` for
        none); above it :class:`TooCostlyError` is raised before any work.
    max_table_bytes : float, default=2**31
        Bound on the bytes of the strata x folds tables, likewise.

    Examples
    --------
    >>> import numpy as np
    >>> from quorvel import StratifiedGroupKFold
    >>> y = np.array([1, 0, 0, 1, 0, 0, 1, 0])
    >>> groups = np.array([1, 1, 2, 2, 3, 4, 4, 5])
    >>> cv = StratifiedGroupKFold(n_splits=2)
    >>> for train, test in cv.split(np.zeros((8, 1)), y, groups):
    ...     print(train, test)
    [2 3 4 7] [0 1 5 6]
    [0 1 5 6] [2 3 4 7]
    """

    _sklearn_parameters = ("n_splits", "random_state", "shuffle")

    def __init__(self, n_splits=5, shuffle=False, random_state=None, *, method="balance",
                 refine=True, size_tolerance=0.01, breaks=4, max_steps=DEFAULT_MAX_STEPS,
                 max_table_bytes=DEFAULT_MAX_TABLE_BYTES):
        check_n_splits(n_splits)
        check_method(method)
        check_flag(refine, "refine")
        check_size_tolerance(size_tolerance)
        check_shuffle_seed(check_flag(shuffle, "shuffle"), random_state)
        self.n_splits = n_splits
        self.method = method
        self.refine = refine
        self.size_tolerance = size_tolerance
        self.shuffle = shuffle
        self.random_state = random_state
        self.breaks = breaks
        self.max_steps = max_steps
        self.max_table_bytes = max_table_bytes

    def get_n_splits(self, X=None, y=None, groups=None):
        """The number of splits: ``n_splits``."""
        return self.n_splits

    def folds(self, X, y, groups):
        """The fold of each sample, 0 to ``n_splits - 1``."""
        n_splits = check_n_splits(self.n_splits)
        method = check_method(self.method)
        refine = check_flag(self.refine, "refine")
        size_tolerance = check_size_tolerance(self.size_tolerance)
        shuffle = check_flag(self.shuffle, "shuffle")
        check_shuffle_seed(shuffle, self.random_state)
        bounds = self._bounds()
        problem = self._problem(X, y, groups)
        placement = shuffled_placement(rng_of(self.random_state)) if shuffle else None
        return row_folds(problem, n_splits, method, refine, placement, bounds, size_tolerance)

    def split(self, X, y=None, groups=None):
        """Generate indices to split data into training and test set.

        Parameters
        ----------
        X : array-like of shape (n_samples, n_features)
            Training data; only its number of samples is used.
        y : array-like of shape (n_samples,) or (n_samples, n_labels), or DataFrame
            The strata (see :func:`stratified_group_folds`).
        groups : array-like of shape (n_samples,)
            The group of each sample.

        Yields
        ------
        train : ndarray
            The training set indices for that split.
        test : ndarray
            The testing set indices for that split.
        """
        folds = self.folds(X, y, groups)
        yield from splits_of_folds(folds, self.n_splits)


class RepeatedStratifiedGroupKFold(_GroupFoldsSplitter):
    """Repeated stratified K-fold that keeps every group whole.

    The first repeat is the fixed-order split of
    :class:`StratifiedGroupKFold`. Each further repeat keeps that order
    where it matters for the balance and draws at random where it costs
    little: groups of one size with the same stratum counts (which are
    interchangeable) come in a random order, and groups of similar size
    (within about 10%) may swap places. The repeats thus differ, yet stay
    nearly as balanced as the first, unlike repeats of a random order of all
    groups. This is the R package's ``repeated_group_folds()``; the draws come
    from numpy's Generator, so only the first repeat equals R's.

    Parameters
    ----------
    n_splits : int, default=5
        The number of folds, at least 2 and at most the number of groups.
    n_repeats : int, default=10
        The number of repeats, at least 1. As in the R package, all repeats
        together must fit ``max_steps``, and their stacked fold ids
        (:meth:`repeated_folds`) ``max_table_bytes``; above either a call
        raises :class:`TooCostlyError` before any work.
    method : {"balance", "greedy"}, default="balance"
        The placement rule; see :func:`stratified_group_folds`.
    random_state : int, numpy Generator or None, default=None
        The seed of the repeats after the first.
    breaks : int, default=4
        The number of quantile bins of a continuous ``y`` (a regression
        target); see :func:`stratified_group_folds`.
    max_steps, max_table_bytes : float
        Bounds on the cost of a placement, as in :class:`StratifiedGroupKFold`.

    Examples
    --------
    >>> import numpy as np
    >>> from quorvel import RepeatedStratifiedGroupKFold
    >>> rng = np.random.default_rng(0)
    >>> groups = np.repeat(np.arange(40), 3)
    >>> y = rng.integers(0, 2, size=120)
    >>> cv = RepeatedStratifiedGroupKFold(n_splits=4, n_repeats=3, random_state=1)
    >>> cv.get_n_splits()
    12
    """

    _sklearn_parameters = ("n_repeats", "n_splits", "random_state")

    def __init__(self, n_splits=5, n_repeats=10, *, method="balance", random_state=None,
                 breaks=4, max_steps=DEFAULT_MAX_STEPS,
                 max_table_bytes=DEFAULT_MAX_TABLE_BYTES):
        check_n_splits(n_splits)
        check_count(n_repeats, "n_repeats")
        check_method(method)
        self.n_splits = n_splits
        self.n_repeats = n_repeats
        self.method = method
        self.random_state = random_state
        self.breaks = breaks
        self.max_steps = max_steps
        self.max_table_bytes = max_table_bytes

    def get_n_splits(self, X=None, y=None, groups=None):
        """The number of splits: ``n_splits * n_repeats``."""
        return self.n_splits * self.n_repeats

    def repeated_folds(self, X, y, groups):
        """The fold of each sample in each repeat: an array of shape
        (n_repeats, n_samples) of fold ids from 0."""
        return np.stack(list(self._iter_repeats(X, y, groups, stacked=True)))

    def _iter_repeats(self, X, y, groups, stacked=False):
        n_splits = check_n_splits(self.n_splits)
        n_repeats = check_count(self.n_repeats, "n_repeats")
        method = check_method(self.method)
        bounds = self._bounds()
        rng = rng_of(self.random_state)
        problem = self._problem(X, y, groups)
        if n_repeats > 1 and _engine.one_group_per_fold(n_splits, problem.n_groups):
            raise ValueError(
                f"n_repeats must be 1 when n_splits equals the number of groups "
                f"({problem.n_groups}): every repeat would give the same folds.")
        # As the R package: all repeats' work, and their fold ids when stacked.
        check_repeat_cost(problem.n, problem.n_groups, [v.n for v in problem.variables],
                          n_splits, n_repeats, method, bounds[0],
                          bounds[1] if stacked else math.inf)
        yield row_folds(problem, n_splits, method, True, None, bounds)
        if n_repeats > 1:
            placement = repeat_placement(problem, n_splits, rng)
            for _ in range(n_repeats - 1):
                yield row_folds(problem, n_splits, method, True, placement, bounds)

    def split(self, X, y=None, groups=None):
        """Generate indices to split data into training and test set, repeat
        after repeat.

        Parameters
        ----------
        X : array-like of shape (n_samples, n_features)
            Training data; only its number of samples is used.
        y : array-like of shape (n_samples,) or (n_samples, n_labels), or DataFrame
            The strata (see :func:`stratified_group_folds`).
        groups : array-like of shape (n_samples,)
            The group of each sample.

        Yields
        ------
        train : ndarray
            The training set indices for that split.
        test : ndarray
            The testing set indices for that split.
        """
        for folds in self._iter_repeats(X, y, groups):
            yield from splits_of_folds(folds, self.n_splits)
