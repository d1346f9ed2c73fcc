"""Errors as scikit-learn raises them: ValueError or TypeError naming the
parameter; the cost bounds as keyword arguments."""
import decimal
import math

import numpy as np
import pandas as pd
import pytest

from quorvel import (ManyStrataWarning, RepeatedStratifiedGroupKFold, StratifiedGroupKFold,
                     StrataBinningWarning, StratifiedGroupShuffleSplit, TooCostlyError,
                     fold_balance,
                     stratified_group_folds, stratified_group_folds_counts)

Y = [0, 1, 0, 1, 0, 1, 1, 0]
G = [1, 1, 2, 2, 3, 3, 4, 4]

CASES = [
    (lambda: stratified_group_folds(Y, G, 1), ValueError, "n_splits must be at least 2"),
    (lambda: stratified_group_folds(Y, G, 2.0), TypeError, "n_splits must be an integer"),
    (lambda: stratified_group_folds(Y, G, 5), ValueError,
     "n_splits=5 greater than the number of groups: 4"),
    (lambda: stratified_group_folds(Y, G[:-1], 2), ValueError,
     "y and groups must have the same length, not 8 and 7"),
    (lambda: stratified_group_folds([0, 1, None, 1, 0, 1, 1, 0], G, 2), ValueError,
     "y must not contain missing values; element 2 is missing"),
    (lambda: stratified_group_folds(Y, [1, 1, 2, np.nan, 3, 3, 4, 4], 2), ValueError,
     "groups must not contain missing values; element 3 is missing"),
    (lambda: stratified_group_folds(pd.Series([1, "a", 1, "a", 1, "a", 1, "a"]), G, 2), TypeError,
     "y must hold labels of one kind"),
    (lambda: stratified_group_folds(np.array(Y) + 1j, G, 2), TypeError, "complex"),
    (lambda: stratified_group_folds(Y, G, 2, method="best"), ValueError,
     "method must be 'balance' or 'greedy'"),
    (lambda: stratified_group_folds(Y, G, 2, refine="yes"), TypeError, "refine must be True"),
    (lambda: stratified_group_folds(Y, G, 2, size_tolerance=0), ValueError,
     "size_tolerance must be a number of at least 0.01 (inf for no bound), got 0."),
    (lambda: stratified_group_folds(Y, G, 2, size_tolerance=0.005), ValueError,
     "size_tolerance must be a number of at least 0.01 (inf for no bound), got 0.005."),
    (lambda: stratified_group_folds(Y, G, 2, size_tolerance=math.nan), ValueError,
     "size_tolerance must be a number of at least 0.01 (inf for no bound), got nan."),
    (lambda: stratified_group_folds(Y, G, 2, size_tolerance="a"), TypeError,
     "size_tolerance must be a number of at least 0.01 (inf for no bound), not str"),
    (lambda: stratified_group_folds(Y, G, 2, size_tolerance=True), TypeError,
     "size_tolerance must be a number of at least 0.01 (inf for no bound), not bool"),
    (lambda: StratifiedGroupKFold(2, size_tolerance=0.005), ValueError,
     "size_tolerance must be a number of at least 0.01"),
    # Set after construction: checked when the splitter splits.
    (lambda: StratifiedGroupKFold(2).set_params(size_tolerance=np.float64(0.001))
     .folds(None, Y, G), ValueError, "size_tolerance must be a number of at least 0.01 (inf "
     "for no bound), got 0.001."),
    (lambda: StratifiedGroupKFold(2).set_params(tolerance=1), ValueError,
     "Invalid parameter 'tolerance' for splitter StratifiedGroupKFold"),
    (lambda: stratified_group_folds(Y, G, 2, random_state=1), ValueError,
     "random_state has no effect since shuffle is False"),
    (lambda: stratified_group_folds(Y, G, 2, max_steps=0), ValueError,
     "max_steps must be a positive number"),
    (lambda: stratified_group_folds(np.array(Y)[:, None] * [1, 2], G, 2), ValueError,
     "y as a 2-D array must hold labels"),
    (lambda: StratifiedGroupKFold(1), ValueError, "n_splits must be at least 2"),
    (lambda: StratifiedGroupKFold(3, shuffle=False, random_state=0), ValueError,
     "random_state"),
    (lambda: list(StratifiedGroupKFold(2).split(np.zeros(8), Y, None)), ValueError,
     "'groups' parameter should not be None"),
    (lambda: list(StratifiedGroupKFold(2).split(np.zeros(8), groups=G)), ValueError,
     "'y' parameter should not be None"),
    (lambda: list(StratifiedGroupKFold(2).split(np.zeros(7), Y, G)), ValueError,
     "X, y and groups must have the same number of samples"),
    (lambda: RepeatedStratifiedGroupKFold(2, n_repeats=0), ValueError,
     "n_repeats must be at least 1"),
    (lambda: list(RepeatedStratifiedGroupKFold(4, n_repeats=2).split(np.zeros(8), Y, G)),
     ValueError, "n_repeats must be 1 when n_splits equals the number of groups"),
    (lambda: StratifiedGroupShuffleSplit(test_size=1.5), ValueError, "test_size=1.5"),
    (lambda: list(StratifiedGroupShuffleSplit(test_size=0.6, train_size=0.6)
                  .split(np.zeros(8), Y, G)), ValueError, "sum of test_size and train_size"),
    # Integers are a number of groups in GroupShuffleSplit, of samples in
    # StratifiedShuffleSplit: refused rather than taken for either.
    (lambda: StratifiedGroupShuffleSplit(test_size=100), ValueError,
     "test_size=100 is an int, which scikit-learn reads as a number of groups"),
    (lambda: StratifiedGroupShuffleSplit(train_size=5), ValueError, "train_size=5 is an int"),
    (lambda: StratifiedGroupShuffleSplit(3, shuffle=False), ValueError,
     "n_splits must be 1 when shuffle is False, not 3"),
    (lambda: StratifiedGroupShuffleSplit(1, shuffle=False, random_state=0), ValueError,
     "random_state has no effect since shuffle is False"),
    (lambda: stratified_group_folds(np.zeros((8, 1, 1)), G, 2), ValueError,
     "y must be 1-D (one label per sample) or 2-D"),
    (lambda: stratified_group_folds(np.linspace(0, 1, 8), G, 2, breaks=1), ValueError,
     "breaks must be from 2 to 8"),
    # R's fold ids run from 1.
    (lambda: fold_balance([1, 1, 2, 2, 3, 3, 4, 4], Y, G), ValueError,
     "no sample is in fold 0: the ids run from 1 to 4. Ids from 1, as the R package"),
    # Ids beyond a machine integer are refused before they could wrap.
    (lambda: fold_balance(np.array([0, 2**63, 1, 1, 0, 0, 1, 1], dtype=np.uint64), Y),
     ValueError, "folds may leave at most as many folds empty as there are observations"),
    (lambda: fold_balance([0, 1e20, 1, 1, 0, 0, 1, 1], Y), ValueError,
     "fold ids can be at most 10; element 1 is 1e+20"),
    (lambda: fold_balance((np.array([0, 1, 2]), np.array([2, 3])), Y), ValueError,
     "must not share rows between the sides"),
    (lambda: fold_balance([0, 0, 1, 1, 0, 1, 0, 1], Y, G), ValueError,
     "split across folds (every group must stay in one fold): 3, 4"),
    (lambda: fold_balance([0, 0, 1], Y, G), ValueError, "y must have the same length as folds"),
    (lambda: fold_balance([0, 0, -1, 1, 0, 0, 1, 1], Y), ValueError,
     "folds must hold whole numbers from 0; element 2 is -1"),
    (lambda: fold_balance((np.array([0, 1, 2]), np.array([3, -1])), Y), ValueError,
     "must hold row indices from 0; element 1 of the test side is -1"),
    (lambda: fold_balance((np.array([0.0, 1.0]), np.array([3])), Y), TypeError,
     "the train side holds float64 values"),
    (lambda: stratified_group_folds_counts(
        pd.DataFrame({"g": [1, 2], "s": [0, 1], "n": [1, -1]}), "g", "s", "n", 2),
     ValueError, "must hold whole numbers of at least zero; row 1 is -1.0"),
    (lambda: stratified_group_folds_counts(
        pd.DataFrame({"g": [1, 2], "s": [0, 1], "n": [1, 1]}), "g", "x", "n", 2),
     ValueError, "strata='x' is not a column of counts"),
    (lambda: stratified_group_folds_counts(
        pd.DataFrame({"fold": [1, 2], "s": [0, 1], "n": [1, 1]}), "fold", "s", "n", 2),
     ValueError, "can't be called 'fold'"),
    (lambda: stratified_group_folds_counts(
        pd.DataFrame({"g": [1, 2], "s": [0, 1], "n": [1, 1]}), "g", "s", "n", 2,
        size_tolerance=None), TypeError, "size_tolerance must be a number of at least 0.01"),
    (lambda: stratified_group_folds_counts(
        pd.DataFrame({"g": [1, None, 2], "s": [0, 1, 1], "n": [1, 1, 1]}), "g", "s", "n", 2),
     ValueError, "Column 'g' (group) is missing in 1 row of counts"),
    (lambda: stratified_group_folds_counts(
        pd.DataFrame([[1, 0, 1, 1], [2, 1, 1, 1]], columns=["g", "s", "n", "n"]),
        "g", "s", "n", 2),
     ValueError, "n='n' names 2 columns of counts"),
    (lambda: stratified_group_folds(Y, pd.period_range("2020-01", periods=8, freq="M"), 2),
     TypeError, "groups must hold numbers, strings, booleans or dates, not Period labels"),
    (lambda: stratified_group_folds(Y, pd.interval_range(0, 8), 2),
     TypeError, "not Interval labels"),
    (lambda: stratified_group_folds([decimal.Decimal(v) for v in Y], G, 2),
     TypeError, "y must hold numbers, strings, booleans or dates, not Decimal labels"),
    (lambda: stratified_group_folds(
        Y, [pd.Timestamp("2020-01-01", tz="UTC"), pd.Timestamp("2020-01-02")] * 4, 2),
     TypeError, "groups holds labels that do not compare with each other"),
    (lambda: stratified_group_folds(_sparse(Y), G, 2), TypeError,
     "y must be dense, not a sparse"),
    (lambda: stratified_group_folds(Y, _sparse(G), 2), TypeError,
     "groups must be dense, not a sparse"),
    (lambda: RepeatedStratifiedGroupKFold(2, n_repeats=10**9).repeated_folds(None, Y, G),
     TooCostlyError, "n_repeats=1,000,000,000 would need fold ids of"),
    (lambda: next(RepeatedStratifiedGroupKFold(2, n_repeats=10**12).split(None, Y, G)),
     TooCostlyError, "n_repeats=1,000,000,000,000 would need about"),
]


def _sparse(values):
    from scipy import sparse
    return sparse.csr_matrix(np.asarray(values)[:, None])


@pytest.mark.parametrize("call, error, message", CASES)
def test_errors_name_the_parameter(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def test_cost_bounds_stop_before_work_and_can_be_lifted():
    rng = np.random.default_rng(1)
    y = rng.integers(0, 5, 2000)
    groups = rng.integers(0, 400, 2000)
    with pytest.raises(TooCostlyError, match="max_steps") as raised:
        stratified_group_folds(y, groups, 50, max_steps=1e5)
    assert isinstance(raised.value, ValueError)
    with pytest.raises(TooCostlyError, match="max_table_bytes"):
        StratifiedGroupKFold(5, max_table_bytes=10).folds(None, y, groups)
    folds = stratified_group_folds(y, groups, 50, max_steps=math.inf)
    assert folds.max() == 49


def test_the_cost_bound_counts_the_strata_of_every_variable():
    # 500 two-stratum variables: every group meets both strata of each, so
    # a placement step scores 1,000 strata, not min(rows per group, 1,000) = 10
    # (the R package's estimate, which refuses this call).
    rng = np.random.default_rng(4)
    y = rng.integers(0, 2, (400, 500)).astype(bool)
    groups = np.repeat(np.arange(40), 10)
    with pytest.raises(TooCostlyError, match="1,000 strata in 500 variables"):
        stratified_group_folds(y, groups, 10, max_steps=1e6)
    counts = pd.DataFrame({"g": groups, "a": y[:, 0], "b": y[:, 1], "n": 1})
    with pytest.raises(TooCostlyError, match="in 2 variables"):
        stratified_group_folds_counts(counts, "g", ["a", "b"], "n", 10, max_steps=1e4)


def test_continuous_y_is_binned_and_many_integer_classes_warn():
    rng = np.random.default_rng(2)
    groups = np.repeat(np.arange(100), 3)
    with pytest.warns(StrataBinningWarning, match="in 4 bins at its quantiles"):
        stratified_group_folds(rng.normal(size=300), groups, 3)
    # Integers stay classes, however many: a warning that they look continuous.
    with pytest.warns(ManyStrataWarning, match="looks like a continuous variable"):
        stratified_group_folds(rng.permutation(300), groups, 3)
