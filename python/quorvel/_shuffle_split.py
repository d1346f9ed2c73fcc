"""Holdout splits of whole groups with every stratum's share in the test set
as close to the test size as whole groups allow."""
import numbers
import warnings

import numpy as np

from . import _engine
from ._bounds import DEFAULT_MAX_STEPS, DEFAULT_MAX_TABLE_BYTES
from ._checks import check_count, check_flag, check_method, rng_of
from ._folds import row_folds
from ._holdout import closest_fold_subset, far_from_target
from ._repeats import repeat_placement
from ._split import _GroupFoldsSplitter

DEFAULT_TEST_SIZE = 0.2
# The most folds behind a split (the placement's work grows with their
# square), and how close (relative) the fraction of folds must come to the size asked for
# (the engine's, for one size as for two).
MAX_PARTS = _engine.holdout_max_parts(2**31 - 1)
TOLERANCE = _engine.holdout_fraction_tolerance


class HoldoutSizeWarning(UserWarning):
    """The groups' sizes allow no holdout near the size asked for."""


def test_fraction(target, max_k):
    """(m, k): the fraction m / k (0 < m < k <= max_k) for the test set, the
    smallest k whose nearest m / k is within TOLERANCE (relative) of
    `target`, else the nearest. Fewer folds leave the placement more room to
    balance each one. The engine chooses it, for the R package's
    stratified_group_initial_split() too."""
    return _engine.holdout_fraction(float(target), int(max_k))


def _capped(n_groups):
    return int(min(n_groups, 2**31 - 1))


def _check_size(value, name):
    if value is None:
        return None
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        raise ValueError(
            f"{name}={value} is an int, which scikit-learn reads as a number of groups "
            f"(GroupShuffleSplit) or of samples (StratifiedShuffleSplit); quorvel takes "
            f"{name} only as the share of the samples, a float in (0, 1), so that "
            f"neither is taken for the other: pass e.g. {name}={value}/n_samples.")
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a float in (0, 1) or None, not {value!r}.")
    if not 0 < value < 1:
        raise ValueError(f"{name}={value} should be a float in the (0, 1) range.")
    return float(value)


class StratifiedGroupShuffleSplit(_GroupFoldsSplitter):
    """Stratified holdout splits of whole groups.

    Every group lands whole in the training or the test set, and each
    stratum's share in the test set comes as close to ``test_size`` as whole
    groups allow. scikit-learn's ``GroupShuffleSplit`` keeps groups whole but
    ignores the strata; ``StratifiedShuffleSplit`` balances the strata but
    splits groups.

    Each split places the groups into ``k`` balanced folds (``k`` the
    denominator of the simplest fraction within 1% of ``test_size``, at most
    100 and the number of groups: 0.2 gives five folds, 0.3 ten) and holds
    out the folds whose size together comes closest to ``test_size``: when a
    large group makes one fold much larger than the others, that fold is not
    the one held out. Where even that is far from ``test_size`` (off by more
    than a quarter of the smaller side's share), folds of fewer groups are
    tried, and a :class:`HoldoutSizeWarning` tells when the groups' sizes
    allow nothing closer. The placement's work grows with the square of the
    folds, so no share below about 1% is held out (``test_size=0.001`` gives
    1%), with a warning that names that limit.

    **Differences from scikit-learn.** ``test_size`` and ``train_size`` are
    shares of the *samples* (as in ``StratifiedShuffleSplit``; in
    ``GroupShuffleSplit`` a float is a share of the groups), and integers are
    refused. With ``shuffle=True`` (the default) every split depends on
    ``random_state``: the same seed gives the same splits, another seed other
    ones, each still stratified. ``shuffle=False`` gives the one split of the
    fixed placement order, the R package's
    ``stratified_group_initial_split()`` with ``prop = 1 - test_size``.

    Parameters
    ----------
    n_splits : int, default=10
        The number of splits, at least 1; 1 with ``shuffle=False``.
    test_size : float, default=None
        The share of the samples in the test set, in (0, 1). None: the
        complement of ``train_size``, or 0.2.
    train_size : float, default=None
        The share of the samples to train on. None: every sample not in the
        test set. When both are given and sum to less than 1, the rest of the
        groups is left out of both sets.
    shuffle : bool, default=True
        Draw each split at random (from ``random_state``). False: the fixed
        split, with no random numbers drawn.
    method : {"balance", "greedy"}, default="balance"
        The placement rule; see :func:`stratified_group_folds`.
    random_state : int, numpy Generator or None, default=None
        The seed of the splits; only with ``shuffle=True``.
    breaks : int, default=4
        The number of quantile bins of a continuous ``y`` (a regression
        target); see :func:`stratified_group_folds`.
    max_steps, max_table_bytes : float
        Bounds on the cost of a placement, as in :class:`StratifiedGroupKFold`.

    Examples
    --------
    >>> import numpy as np
    >>> from quorvel import StratifiedGroupShuffleSplit
    >>> groups = np.repeat(np.arange(20), 5)
    >>> y = np.tile([0, 0, 0, 1, 1], 20)
    >>> cv = StratifiedGroupShuffleSplit(n_splits=3, test_size=0.25, random_state=0)
    >>> train, test = next(cv.split(np.zeros((100, 1)), y, groups))
    >>> len(test), sorted(set(groups[train]) & set(groups[test]))
    (25, [])
    """

    _sklearn_parameters = ("n_splits", "random_state", "test_size", "train_size")

    def __init__(self, n_splits=10, *, test_size=None, train_size=None, shuffle=True,
                 method="balance", random_state=None, breaks=4,
                 max_steps=DEFAULT_MAX_STEPS, max_table_bytes=DEFAULT_MAX_TABLE_BYTES):
        check_count(n_splits, "n_splits")
        _check_size(test_size, "test_size")
        _check_size(train_size, "train_size")
        self._check_fixed(check_flag(shuffle, "shuffle"), n_splits, random_state)
        check_method(method)
        self.n_splits = n_splits
        self.test_size = test_size
        self.train_size = train_size
        self.shuffle = shuffle
        self.method = method
        self.random_state = random_state
        self.breaks = breaks
        self.max_steps = max_steps
        self.max_table_bytes = max_table_bytes

    @staticmethod
    def _check_fixed(shuffle, n_splits, random_state):
        if shuffle:
            return
        if random_state is not None:
            raise ValueError("Setting a random_state has no effect since shuffle is False. "
                             "You should leave random_state to its default (None), or set "
                             "shuffle=True.")
        if n_splits != 1:
            raise ValueError(f"n_splits must be 1 when shuffle is False, not {n_splits}: "
                             "the fixed split is the same every time.")

    def get_n_splits(self, X=None, y=None, groups=None):
        """The number of splits: ``n_splits``."""
        return self.n_splits

    def _sizes(self):
        """(test, train): the shares asked for; train None for the rest."""
        test = _check_size(self.test_size, "test_size")
        train = _check_size(self.train_size, "train_size")
        if test is None:
            test = DEFAULT_TEST_SIZE if train is None else 1.0 - train
        if train is not None and train + test > 1.0 + 1e-12:
            raise ValueError(f"The sum of test_size and train_size = {train + test} should "
                             "be in the (0, 1) range. Reduce test_size and/or train_size.")
        if train is not None and train + test >= 1.0 - 1e-12:
            train = None
        return test, train

    @staticmethod
    def _parts(test, train, max_k):
        """k: the number of folds behind a split, at most max_k."""
        if train is None:
            return test_fraction(test, max_k)[1]
        # Both sizes within one set of folds: the smallest k that fits both.
        best = None
        for k in range(3, max(3, max_k) + 1):
            m_test = min(max(round(test * k), 1), k - 2)
            m_train = min(max(round(train * k), 1), k - m_test)
            error = abs(m_test / k - test) / test + abs(m_train / k - train) / train
            if best is None or error < best[0] - 1e-12:
                best = (error, k)
            if error <= TOLERANCE:
                break
        return best[1]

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
        n_splits = check_count(self.n_splits, "n_splits")
        shuffle = check_flag(self.shuffle, "shuffle")
        self._check_fixed(shuffle, n_splits, self.random_state)
        method = check_method(self.method)
        test, train = self._sizes()
        bounds = self._bounds()
        rng = rng_of(self.random_state) if shuffle else None
        problem = self._problem(X, y, groups)
        if problem.n_groups < 2:
            raise ValueError(f"groups must hold at least 2 groups to split, not "
                             f"{problem.n_groups}.")
        finest = _engine.holdout_max_parts(_capped(problem.n_groups))
        k = self._parts(test, train, finest)
        warned = False
        for _ in range(n_splits):
            folds, test_folds, train_folds = self._holdout(problem, k, test, train, method,
                                                           rng, bounds)
            share = _share(folds, test_folds, problem.n)
            if far_from_target(share, test) and finest > k:
                finer = self._holdout(problem, finest, test, train, method, rng, bounds)
                if abs(_share(finer[0], finer[1], problem.n) - test) < abs(share - test):
                    folds, test_folds, train_folds = finer
                    share = _share(folds, test_folds, problem.n)
            if far_from_target(share, test) and not warned:
                warned = True
                warnings.warn(
                    f"The test set holds {100 * share:.1f}% of the samples, far from "
                    f"test_size={test:g}: {_why_far(test, problem.n_groups)}",
                    HoldoutSizeWarning, stacklevel=2)
            yield (np.flatnonzero(_held(folds, train_folds)),
                   np.flatnonzero(_held(folds, test_folds)))

    def _holdout(self, problem, k, test, train, method, rng, bounds):
        """(folds, test folds, training folds) of one split into k folds: the
        fixed one without rng, else one drawn from it."""
        placement = None if rng is None else repeat_placement(problem, k, rng)
        folds = row_folds(problem, k, method, True, placement, bounds)
        sizes = np.bincount(folds, minlength=k)
        order = np.arange(k) if rng is None else rng.permutation(k)
        test_folds = order[closest_fold_subset(sizes[order], test * problem.n)]
        rest = order[~np.isin(order, test_folds)]
        if train is None:
            return folds, test_folds, rest
        train_folds = rest[closest_fold_subset(sizes[rest], train * problem.n,
                                               allow_all=True)]
        return folds, test_folds, train_folds


def _why_far(test, n_groups):
    """What keeps a split far from test_size: the cap on the folds, or the
    groups' sizes."""
    if _engine.holdout_parts_limit(float(test), _capped(n_groups)):
        parts = _engine.holdout_max_parts(_capped(n_groups))
        return (f"a split holds out whole folds of at most {parts} (the placement's work "
                f"grows with the square of the folds), and no fraction of {parts} or "
                "fewer folds comes nearer.")
    return (f"the sizes of the {n_groups} whole groups allow no closer split into "
            "balanced folds.")


def _held(folds, chosen):
    """Whether each sample's fold is among `chosen`: a look-up by fold, one
    pass over the samples."""
    held = np.zeros(int(folds.max()) + 1, dtype=bool)
    held[chosen] = True
    return held[folds]


def _share(folds, chosen, n):
    return np.count_nonzero(_held(folds, chosen)) / n
