"""Labels are recoded from their sorted distinct values, as R orders them,
so the folds depend neither on the kind of container nor on the row order."""
import numpy as np
import pandas as pd
import pytest

from quorvel import stratified_group_folds
from quorvel._labels import dense_ids

ORDER_CASES = [
    # values, the labels in R's order
    (["b", "B", "a10", "a9", "\u00e9t\u00e9", "Zed", "_x"],
     ["B", "Zed", "_x", "a10", "a9", "b", "\u00e9t\u00e9"]),
    ([10, 9, -1, 2], [-1, 2, 9, 10]),
    ([0.5, -0.0, 2.0, 0.0, -3.25], [-3.25, 0.0, 0.5, 2.0]),
    ([True, False, True], [False, True]),
    (pd.Categorical(["lo", "hi", "mid"], categories=["hi", "unused", "mid", "lo"]),
     ["hi", "mid", "lo"]),
    (pd.array([3, 1, 2], dtype="Int64"), [1, 2, 3]),
    (pd.array(["b", "a"], dtype="string"), ["a", "b"]),
    (np.array(["2024-01-02", "2023-05-01"], dtype="datetime64[D]"),
     np.array(["2023-05-01", "2024-01-02"], dtype="datetime64[D]")),
    (np.array([2**62, -(2**62), 2**62 + 1], dtype=np.int64), [-(2**62), 2**62, 2**62 + 1]),
]


@pytest.mark.parametrize("values, expected", ORDER_CASES)
def test_labels_sort_as_in_r(values, expected):
    labels = dense_ids(values, "y")
    assert list(labels.values) == list(expected)
    assert [labels.values[i] for i in labels.ids] == list(np.asarray(values))


def test_containers_give_the_same_folds():
    rng = np.random.default_rng(3)
    y = rng.choice(["a", "b", "c"], 300, p=[0.6, 0.3, 0.1])
    groups = rng.integers(0, 60, 300)
    expected = stratified_group_folds(y, groups, 4)
    frame = pd.DataFrame({"y": y, "g": groups})
    for y_in, g_in in [(list(y), list(groups)), (frame["y"], frame["g"]),
                       (frame[["y"]], frame["g"].astype("category")),
                       (y.reshape(-1, 1), groups.astype(float)),
                       (pd.Categorical(y), groups.astype(str).astype(object))]:
        if isinstance(g_in, np.ndarray) and g_in.dtype == object:
            # strings sort differently from numbers: compare with the same ids
            expected_here = stratified_group_folds(y, np.asarray(g_in, dtype=str), 4)
        else:
            expected_here = expected
        assert np.array_equal(stratified_group_folds(y_in, g_in, 4), expected_here)


def test_row_order_does_not_matter():
    rng = np.random.default_rng(5)
    y = rng.integers(0, 3, 500)
    groups = rng.integers(0, 80, 500)
    folds = stratified_group_folds(y, groups, 5)
    rows = rng.permutation(500)
    assert np.array_equal(stratified_group_folds(y[rows], groups[rows], 5), folds[rows])


def test_one_column_dataframe_equals_the_vector():
    rng = np.random.default_rng(11)
    y = rng.integers(0, 4, 400)
    groups = rng.integers(0, 70, 400)
    for method in ("balance", "greedy"):
        for refine in (True, False):
            vector = stratified_group_folds(y, groups, 5, method=method, refine=refine)
            frame = stratified_group_folds(pd.DataFrame({"y": y}), groups, 5, method=method,
                                           refine=refine)
            assert np.array_equal(vector, frame)


def test_numeric_columns_of_several_variables_are_binned():
    from quorvel import StrataBinningWarning
    from quorvel._variables import strata_variables

    frame = pd.DataFrame({"dose": np.arange(100) * 1.5, "sex": np.tile(["f", "m"], 50)})
    with pytest.warns(StrataBinningWarning, match="'dose' in 4 bins"):
        names, variables = strata_variables(frame)
    assert names == ["dose", "sex"]
    assert np.array_equal(np.bincount(variables[0].ids), [25, 25, 25, 25])
    # a single vector of whole numbers is taken as it is (class labels, however
    # many); a fractional one is a continuous target, binned alike
    assert strata_variables(pd.Series(np.arange(100)))[1][0].n == 100
    with pytest.warns(StrataBinningWarning, match="'y' in 4 bins"):
        assert strata_variables(frame["dose"])[1][0].n == 4
