"""Holdout splits of whole groups with every stratum's share in the test set
as close to the test size as whole groups allow."""
import numbers

import numpy as np

from ._bounds import DEFAULT_MAX_STEPS, DEFAULT_MAX_TABLE_BYTES
from ._checks import check_count, check_method, rng_of
from ._folds import row_folds
from ._repeats import repeat_placement
from ._split import _GroupFoldsSplitter

DEFAULT_TEST_SIZE = 0.2
# The largest number of folds behind a split, and how close (relative) the
# fraction of folds must come to the size asked for.
MAX_PARTS = 100
TOLERANCE = 0.01


def test_fraction(target, max_k, tolerance=TOLERANCE):
    """(m, k): the fraction m / k (0 < m < k <= max_k) for the test set, the
    smallest k whose nearest m / k is within `tolerance` (relative) of
    `target`, else the nearest. Fewer folds leave the placement more room to
    balance each one. The R package's stratified_group_initial_split() picks
    its folds the same way."""
    k = np.arange(2, max(2, max_k) + 1)
    m = np.clip(np.round(target * k), 1, k - 1)
    error = np.abs(m / k - target)
    close = np.flatnonzero(error <= tolerance * target)
    best = close[0] if len(close) else int(np.argmin(error))
    return int(m[best]), int(k[best])


def _check_size(value, name):
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a float in (0, 1), an int or None, not {value!r}.")
    if isinstance(value, numbers.Integral):
        if value < 1:
            raise ValueError(f"{name}={value} should be a positive int (a number of "
                             "samples) or a float in (0, 1).")
    elif not 0 < value < 1:
        raise ValueError(f"{name}={value} should be a float in the (0, 1) range or a "
                         "positive int.")
    return value


def _fraction(value, n_samples, name):
    if isinstance(value, numbers.Integral):
        if value >= n_samples:
            raise ValueError(f"{name}={value} should be smaller than the number of "
                             f"samples {n_samples}.")
        return value / n_samples
    return float(value)


class StratifiedGroupShuffleSplit(_GroupFoldsSplitter):
    """Stratified holdout splits of whole groups.

    Every group lands whole in the training or the test set, and each
    stratum's share in the test set comes as close to ``test_size`` as whole
    groups allow. scikit-learn's ``GroupShuffleSplit`` keeps groups whole but
    ignores the strata; ``StratifiedShuffleSplit`` balances the strata but
    splits groups.

    The rows are placed into ``k`` balanced folds and the test set is ``m``
    of them, where ``m / k`` is the fraction with the smallest ``k`` (up to
    100 and the number of groups) that comes within 1% of ``test_size``
    (else the nearest): 0.2 is one fold of five, 0.3 three of ten. The first
    split comes from the fixed placement order and holds out the first ``m``
    folds: the R package's ``stratified_group_initial_split()`` with
    ``prop = 1 - test_size``. Each further split draws a new placement as
    :class:`RepeatedStratifiedGroupKFold` does and holds out ``m`` folds
    chosen at random, so the splits differ while each stays balanced.

    Parameters
    ----------
    n_splits : int, default=10
        The number of splits, at least 1.
    test_size : float or int, default=None
        The share of the samples in the test set (a float in (0, 1)) or their
        number (an int). None: the complement of ``train_size``, or 0.2.
    train_size : float or int, default=None
        The share (or number) of samples to train on. None: every sample not
        in the test set. When both are given and sum to less than the whole,
        the rest of the groups is left out of both sets.
    method : {"balance", "greedy"}, default="balance"
        The placement rule; see :func:`stratified_group_folds`.
    random_state : int, numpy Generator or None, default=None
        The seed of the splits after the first.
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

    def __init__(self, n_splits=10, *, test_size=None, train_size=None, method="balance",
                 random_state=None, max_steps=DEFAULT_MAX_STEPS,
                 max_table_bytes=DEFAULT_MAX_TABLE_BYTES):
        check_count(n_splits, "n_splits")
        _check_size(test_size, "test_size")
        _check_size(train_size, "train_size")
        check_method(method)
        self.n_splits = n_splits
        self.test_size = test_size
        self.train_size = train_size
        self.method = method
        self.random_state = random_state
        self.max_steps = max_steps
        self.max_table_bytes = max_table_bytes

    def get_n_splits(self, X=None, y=None, groups=None):
        """The number of splits: ``n_splits``."""
        return self.n_splits

    def _parts(self, n_samples, n_groups):
        """(m_test, m_train, k): test and training folds of k."""
        test = _check_size(self.test_size, "test_size")
        train = _check_size(self.train_size, "train_size")
        test = None if test is None else _fraction(test, n_samples, "test_size")
        train = None if train is None else _fraction(train, n_samples, "train_size")
        if test is None:
            test = DEFAULT_TEST_SIZE if train is None else 1.0 - train
        if train is not None and train + test > 1.0 + 1e-12:
            raise ValueError(f"The sum of test_size and train_size = {train + test} should "
                             "be in the (0, 1) range. Reduce test_size and/or train_size.")
        max_k = min(n_groups, MAX_PARTS)
        if train is None or train + test >= 1.0 - 1e-12:
            m, k = test_fraction(test, max_k)
            return m, k - m, k
        # Both sizes within one set of folds: the smallest k that fits both.
        best = None
        for k in range(3, max(3, max_k) + 1):
            m_test = min(max(round(test * k), 1), k - 2)
            m_train = min(max(round(train * k), 1), k - m_test)
            error = abs(m_test / k - test) / test + abs(m_train / k - train) / train
            if best is None or error < best[0] - 1e-12:
                best = (error, m_test, m_train, k)
            if error <= TOLERANCE:
                break
        return best[1], best[2], best[3]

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
        method = check_method(self.method)
        bounds = self._bounds()
        rng = rng_of(self.random_state)
        problem = self._problem(X, y, groups)
        if problem.n_groups < 2:
            raise ValueError(f"groups must hold at least 2 groups to split, not "
                             f"{problem.n_groups}.")
        m_test, m_train, k = self._parts(problem.n, problem.n_groups)
        placement = None
        for index in range(n_splits):
            folds = row_folds(problem, k, method, True, placement, bounds)
            if index == 0:
                test_folds = np.arange(m_test)
                train_folds = np.arange(m_test, m_test + m_train)
                placement = repeat_placement(problem, k, rng)
            else:
                chosen = rng.permutation(k)
                test_folds = chosen[:m_test]
                train_folds = chosen[m_test:m_test + m_train]
            yield (np.flatnonzero(np.isin(folds, train_folds)),
                   np.flatnonzero(np.isin(folds, test_folds)))
