"""Holdout splits of whole groups: each stratum's share in the test set as
close to test_size as whole groups allow, the first split the fixed-order
one, the others different."""
import numpy as np
import pytest

from quorvel import StratifiedGroupShuffleSplit, stratified_group_folds
from quorvel._shuffle_split import test_fraction as fraction_of_folds

from data import grouped


@pytest.mark.parametrize("target, expected", [(0.25, (1, 4)), (0.3, (3, 10)),
                                              (0.01, (1, 100)), (0.2, (1, 5)),
                                              (0.5, (1, 2))])
def test_fraction_of_folds(target, expected):
    assert fraction_of_folds(target, 100) == expected


def test_each_stratum_near_test_size_and_splits_differ():
    y, groups = grouped(n_groups=400, seed=21, max_size=4)
    cv = StratifiedGroupShuffleSplit(4, test_size=0.3, random_state=0)
    tests = []
    for train, test in cv.split(None, y, groups):
        for stratum in np.unique(y):
            share = np.mean(y[test] == stratum) * len(test) / np.sum(y == stratum)
            assert share == pytest.approx(0.3, abs=0.02)
        tests.append(set(test))
    assert all(tests[i] != tests[j] for i in range(4) for j in range(i + 1, 4))


def test_first_split_is_the_fixed_order_one():
    y, groups = grouped(seed=22)
    train, test = next(StratifiedGroupShuffleSplit(3, test_size=0.25,
                                                   random_state=5).split(None, y, groups))
    folds = stratified_group_folds(y, groups, 4)
    assert np.array_equal(test, np.flatnonzero(folds == 0))
    assert np.array_equal(train, np.flatnonzero(folds != 0))


def test_train_size_leaves_the_rest_out():
    y, groups = grouped(n_groups=300, seed=23, max_size=3)
    for train, test in StratifiedGroupShuffleSplit(3, test_size=0.2, train_size=0.5,
                                                   random_state=1).split(None, y, groups):
        assert len(test) / len(y) == pytest.approx(0.2, abs=0.02)
        assert len(train) / len(y) == pytest.approx(0.5, abs=0.02)
        assert not set(train) & set(test)
