"""Repeats differ from one another yet keep nearly the balance of the fixed
order; only the first repeat is the fixed-order split (and R's)."""
import numpy as np

from quorvel import RepeatedStratifiedGroupKFold, fold_balance, stratified_group_folds

from data import grouped


def test_repeats_differ_and_stay_balanced():
    y, groups = grouped(n_groups=300, seed=12)
    cv = RepeatedStratifiedGroupKFold(5, n_repeats=6, random_state=3)
    repeats = cv.repeated_folds(None, y, groups)
    assert repeats.shape == (6, len(y))
    fixed = stratified_group_folds(y, groups, 5)
    assert np.array_equal(repeats[0], fixed)
    fixed_criterion = fold_balance(fixed, y, groups).criterion
    criteria = [fold_balance(folds, y, groups).criterion for folds in repeats[1:]]
    assert np.mean(criteria) <= 1.5 * fixed_criterion
    assert max(criteria) <= 2 * fixed_criterion
    # every pair of repeats puts the groups together in new ways
    for a in range(len(repeats)):
        for b in range(a + 1, len(repeats)):
            together = np.unique(repeats[a] * 5 + repeats[b])
            assert len(together) > 5, (a, b)


def test_repeats_are_reproducible_from_the_seed():
    y, groups = grouped(seed=13)
    a = RepeatedStratifiedGroupKFold(4, n_repeats=3, random_state=9).repeated_folds(None, y,
                                                                                  groups)
    b = RepeatedStratifiedGroupKFold(4, n_repeats=3, random_state=9).repeated_folds(None, y,
                                                                                  groups)
    c = RepeatedStratifiedGroupKFold(4, n_repeats=3, random_state=10).repeated_folds(None, y,
                                                                                   groups)
    assert np.array_equal(a, b)
    assert np.array_equal(a[0], c[0]) and not np.array_equal(a[1:], c[1:])


def test_repeats_of_interchangeable_groups_differ():
    # every group holds one row of each stratum: all groups alike, only the
    # random order among them can make the repeats differ
    groups = np.repeat(np.arange(50), 2)
    y = np.tile([0, 1], 50)
    repeats = RepeatedStratifiedGroupKFold(5, n_repeats=3, random_state=0).repeated_folds(
        None, y, groups)
    assert not np.array_equal(repeats[1], repeats[2])
    for folds in repeats:
        assert fold_balance(folds, y, groups).criterion == 0.0
