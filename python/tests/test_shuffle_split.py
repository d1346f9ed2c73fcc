"""Holdout splits of whole groups: every split drawn from random_state (the
same seed the same splits, another seed other ones), each stratum's share in
the test set close to test_size, the held-out share as close as whole groups
allow; the fixed split behind shuffle=False."""
import warnings

import numpy as np
import pytest

from quorvel import HoldoutSizeWarning, StratifiedGroupShuffleSplit
from quorvel._holdout import closest_fold_subset
from quorvel._shuffle_split import test_fraction as fraction_of_folds

from data import grouped


@pytest.mark.parametrize("target, expected", [(0.25, (1, 4)), (0.3, (3, 10)),
                                              (0.01, (1, 100)), (0.2, (1, 5)),
                                              (0.5, (1, 2))])
def test_fraction_of_folds(target, expected):
    assert fraction_of_folds(target, 100) == expected


@pytest.mark.parametrize("sizes, target, folds", [
    ([300, 175, 175, 175, 175], 200, [1]),   # not the large group's fold
    ([90, 3, 3, 2, 2], 20, [1, 2, 3, 4]),    # every small fold, still far
    ([50, 50, 50, 50], 100, [0, 1]),
    ([10, 7, 5, 3], 8, [2, 3]),
    ([100, 90], 10, [1]),                    # nothing below: the smallest
])
def test_closest_fold_subset(sizes, target, folds):
    assert closest_fold_subset(sizes, target).tolist() == folds


def _tests(cv, y, groups):
    return [test for _, test in cv.split(None, y, groups)]


def _assert_stratified_and_whole(y, groups, train, test, share):
    assert not set(groups[train]) & set(groups[test])
    for stratum in np.unique(y):
        held_out = np.sum(y[test] == stratum) / np.sum(y == stratum)
        assert held_out == pytest.approx(share, abs=0.03)


def test_every_split_depends_on_the_seed():
    y, groups = grouped(n_groups=400, seed=21, max_size=4)
    by_seed = {}
    for seed in (0, 1, 2):
        cv = StratifiedGroupShuffleSplit(3, test_size=0.2, random_state=seed)
        by_seed[seed] = _tests(cv, y, groups)
        again = _tests(StratifiedGroupShuffleSplit(3, test_size=0.2, random_state=seed),
                       y, groups)
        assert all(np.array_equal(a, b) for a, b in zip(by_seed[seed], again))
        for train, test in cv.split(None, y, groups):
            _assert_stratified_and_whole(y, groups, train, test, 0.2)
    # the first split too, and every one differs from every other
    tests = [set(test) for seed in by_seed for test in by_seed[seed]]
    assert all(tests[i] != tests[j] for i in range(len(tests)) for j in range(i))


def test_fixed_split_needs_no_seed_and_is_reproducible():
    y, groups = grouped(seed=22)
    cv = StratifiedGroupShuffleSplit(1, test_size=0.25, shuffle=False)
    (train, test), = cv.split(None, y, groups)
    (train_again, test_again), = cv.split(None, y, groups)
    assert np.array_equal(test, test_again) and np.array_equal(train, train_again)
    _assert_stratified_and_whole(y, groups, train, test, 0.25)


@pytest.mark.parametrize("shuffle", [True, False])
def test_a_large_group_does_not_swell_the_test_set(shuffle):
    # 300 rows in one group among 70 groups of 10: its fold holds 30%.
    groups = np.concatenate([np.zeros(300, int), np.repeat(np.arange(1, 71), 10)])
    y = np.tile([0, 1], 500)
    cv = StratifiedGroupShuffleSplit(1 if not shuffle else 5, test_size=0.2,
                                     shuffle=shuffle, random_state=0 if shuffle else None)
    with warnings.catch_warnings():
        warnings.simplefilter("error", HoldoutSizeWarning)
        for train, test in cv.split(None, y, groups):
            assert 0 not in groups[test]
            assert len(test) / len(y) == pytest.approx(0.2, abs=0.03)


def test_warns_only_when_no_closer_split_exists():
    # 90 rows in one group and 10 singletons: 10% is the closest to 20%.
    groups = np.concatenate([np.zeros(90, int), np.arange(1, 11)])
    y = np.tile([0, 1], 50)
    with pytest.warns(HoldoutSizeWarning, match="The test set holds 10.0% of the samples"):
        (train, test), = StratifiedGroupShuffleSplit(1, shuffle=False).split(None, y, groups)
    assert sorted(groups[test]) == list(range(1, 11))


def test_train_size_leaves_the_rest_out():
    y, groups = grouped(n_groups=300, seed=23, max_size=3)
    for train, test in StratifiedGroupShuffleSplit(3, test_size=0.2, train_size=0.5,
                                                   random_state=1).split(None, y, groups):
        assert len(test) / len(y) == pytest.approx(0.2, abs=0.02)
        assert len(train) / len(y) == pytest.approx(0.5, abs=0.02)
        assert not set(train) & set(test)
