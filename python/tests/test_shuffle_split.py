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


# Cases drawn at random, with the folds that an independent implementation
# of the rule (a numpy subset sum) chose for them; the last three are ties,
# broken towards the smaller total.
@pytest.mark.parametrize("sizes, target, allow_all, folds", [
    ([2, 3, 1, 2, 4, 2, 5, 4], 17, False, [0, 1, 2, 3, 4, 6]),
    ([2, 4, 5], 7, False, [0, 2]),
    ([34, 19, 14, 7, 12, 6, 10, 35], 90.86, True, [0, 4, 6, 7]),
    ([18, 7, 8, 20, 24], 23.1, True, [4]),
    ([159, 183, 63, 104, 139, 285, 239, 170, 179, 130], 6, False, [2]),
    ([13, 5, 29, 18], 37.7, True, [0, 1, 3]),
    ([4, 3, 4], 4.62, False, [0]),
    ([32, 24, 38, 17, 32, 1, 2, 32], 134, False, [0, 2, 4, 7]),
    ([1, 3, 5, 2], 8.03, True, [1, 2]),
    ([23, 8], 24, False, [0]),
    ([4, 38, 11, 0, 1, 12, 40, 11, 4, 27], 13.75, True, [4, 5]),
    ([23, 25, 19, 23, 23, 36, 13, 37], 187.48, False, [0, 1, 2, 3, 4, 5, 7]),
    ([3, 22, 32, 37, 40, 10], 106, True, [0, 1, 2, 4, 5]),
    ([185, 44, 230, 101, 21, 86, 183, 178], 881, True, [0, 2, 4, 5, 6, 7]),
    ([23, 27], 14.0, True, [0]),
    ([3, 2, 5, 3], 13, True, [0, 1, 2, 3]),
    ([4, 6, 10], 5, False, [0]),
    ([6, 4, 10], 5, True, [1]),
    ([3, 7, 10], (1 - 0.7) * 20, False, [1]),
])
def test_closest_fold_subset_of_random_cases(sizes, target, allow_all, folds):
    assert closest_fold_subset(sizes, target, allow_all=allow_all).tolist() == folds


@pytest.mark.parametrize("sizes, target, message", [
    ([0, 0], 1, "at least one fold with rows"),
    ([3, -1], 1, "whole numbers of rows"),
    ([3, 2.5], 1, "whole numbers of rows"),
    ([3, 4], float("nan"), "target must be a finite number"),
])
def test_closest_fold_subset_refuses_sizes_and_targets_outside_its_domain(sizes, target,
                                                                          message):
    with pytest.raises(ValueError, match=message):
        closest_fold_subset(sizes, target)


def _exact_closest_total(sizes, target, allow_all):
    """The total a plain exact subset sum finds: the closest of all nonempty
    subsets (not all folds unless allow_all), ties to the smaller total; the
    smallest fold where none is left."""
    sizes = np.asarray(sizes, dtype=np.int64)
    picks = (np.arange(1, 2 ** len(sizes))[:, None] >> np.arange(len(sizes))) & 1
    totals = picks @ sizes
    totals = totals[(totals > 0) & (allow_all | (totals < sizes.sum()))]
    if totals.size == 0:
        return int(sizes[sizes > 0].min())
    distance = np.abs(totals - target)
    return int(totals[distance <= distance.min() + 1e-9 * max(target, 1.0)].min())


def _closest_total(sizes, target, allow_all):
    chosen = closest_fold_subset(sizes, target, allow_all=allow_all)
    assert np.all(np.diff(chosen) > 0)
    return int(np.asarray(sizes)[chosen].sum())


def test_closest_fold_subset_is_an_exact_subset_sum_on_small_sizes():
    rng = np.random.default_rng(36)
    for _ in range(300):
        sizes = rng.integers(0, 41, rng.integers(2, 9))
        sizes[rng.integers(sizes.size)] = rng.integers(1, 41)
        target = round(float(rng.uniform(0, 1.1 * sizes.sum())), int(rng.integers(3)))
        allow_all = bool(rng.random() < 0.5)
        assert (_closest_total(sizes, target, allow_all)
                == _exact_closest_total(sizes, target, allow_all)), (sizes, target, allow_all)


def test_closest_fold_subset_beyond_its_grid_stays_within_millionths():
    # Totals of 10^6 to 10^9 rows, past the 2^20 totals one exact table
    # tracks: counted in steps, then corrected by exact moves.
    rng = np.random.default_rng(37)
    for _ in range(40):
        sizes = np.round(10.0 ** rng.integers(6, 9) * rng.uniform(0.5, 1.5,
                                                                  rng.integers(2, 11)))
        target = round(float(rng.uniform(0.05, 0.95) * sizes.sum()))
        allow_all = bool(rng.random() < 0.5)
        found = _closest_total(sizes, target, allow_all)
        best = _exact_closest_total(sizes, target, allow_all)
        assert abs(found - target) - abs(best - target) <= 1e-5 * sizes.sum()
        assert found > 0 and (allow_all or found < sizes.sum())
    # Equal folds are met exactly: half of 10^9 rows in 100 folds.
    assert closest_fold_subset(np.full(100, 1e7), 5e8).tolist() == list(range(50))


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


@pytest.mark.parametrize("shuffle", [False, True])
def test_warning_names_the_cap_on_folds_when_it_keeps_the_share(shuffle):
    # 200 groups of 5 samples: a test set of 0.1% would be a group or so, but
    # a split holds out whole folds of at most 100, 1% of the samples; the
    # groups' sizes are not to blame.
    groups = np.repeat(np.arange(200), 5)
    y = np.tile([0, 1], 500)
    cv = StratifiedGroupShuffleSplit(1, test_size=0.001, shuffle=shuffle,
                                     random_state=0 if shuffle else None)
    with pytest.warns(HoldoutSizeWarning, match="whole folds of at most 100") as caught:
        (train, test), = cv.split(None, y, groups)
    assert "whole groups" not in str(caught[0].message)
    assert len(test) == 10


def test_train_size_leaves_the_rest_out():
    y, groups = grouped(n_groups=300, seed=23, max_size=3)
    for train, test in StratifiedGroupShuffleSplit(3, test_size=0.2, train_size=0.5,
                                                   random_state=1).split(None, y, groups):
        assert len(test) / len(y) == pytest.approx(0.2, abs=0.02)
        assert len(train) / len(y) == pytest.approx(0.5, abs=0.02)
        assert not set(train) & set(test)
