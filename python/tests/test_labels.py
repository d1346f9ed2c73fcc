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



# Integer labels of every width keep their values and their order exactly:
# uint64 beyond 2**63 (no detour through float64), int8 and int16 whose
# differences overflow their own type.
EXACT_CASES = [
    np.array([2**63 + 13, 2**63 + 10, 2**63 + 12, 2**63 + 11, 2**63 + 10], dtype=np.uint64),
    np.array([2**64 - 1, 2**64 - 3, 0, 2**64 - 1], dtype=np.uint64),
    np.array([2**64 - 1, 2**64 - 2, 2**64 - 5], dtype=np.uint64),
    np.array([-128, 127, 0, -128], dtype=np.int8),
    np.array([-32768, 32767, 5], dtype=np.int16),
    np.array([2**63 - 1, 2**63 - 7, 2**63 - 2], dtype=np.int64),
    np.array([0, 255, 7], dtype=np.uint8),
    np.array([1, -1, 0], dtype=np.dtype(">i4")),
]


@pytest.mark.parametrize("values", EXACT_CASES, ids=lambda v: str(v.dtype))
def test_integer_labels_round_trip_exactly(values):
    labels = dense_ids(values, "groups")
    assert labels.values.dtype == values.dtype
    assert [int(v) for v in labels.values] == sorted({int(v) for v in values})
    assert np.array_equal(labels.values[labels.ids], values)


def test_narrow_integers_give_the_folds_of_int64():
    rng = np.random.default_rng(7)
    groups = rng.integers(-128, 128, 2000)
    y = rng.integers(0, 3, 2000)
    expected = stratified_group_folds(y, groups.astype(np.int64), 5)
    for dtype in (np.int8, np.int16):
        assert np.array_equal(stratified_group_folds(y.astype(dtype), groups.astype(dtype), 5),
                              expected)
    # Shifted into the top of uint64 the groups keep their order, hence their folds.
    shifted = (groups + 128).astype(np.uint64) + np.uint64(2**64 - 256)
    assert np.array_equal(stratified_group_folds(y, shifted, 5), expected)


def test_uint64_labels_join_back_to_their_rows():
    from quorvel import fold_balance, stratified_group_folds_counts

    groups = np.array([2**63 + 10, 2**63 + 11, 2**63 + 12, 2**63 + 13] * 3, dtype=np.uint64)
    y = np.array([0, 1] * 6)
    counts = pd.DataFrame({"g": groups, "s": y, "n": 1})
    table = stratified_group_folds_counts(counts, "g", "s", "n", n_splits=2)
    assert list(table["g"]) == [2**63 + 10, 2**63 + 11, 2**63 + 12, 2**63 + 13]
    joined = pd.DataFrame({"g": groups}).merge(table, on="g", how="left")
    assert len(joined) == len(groups) and not joined["fold"].isna().any()
    strata = np.array([2**64 - 1, 2**64 - 2] * 6, dtype=np.uint64)
    balance = fold_balance(joined["fold"].to_numpy(), strata, groups)
    assert list(balance.variables["y"].counts.columns) == [2**64 - 2, 2**64 - 1]


# Strings that hold NUL characters stay distinct, also in lists (which numpy
# would turn into an array that drops trailing NULs), sorted by code point.
# A numpy string or bytes array holds its elements as numpy stores them:
# "a\0" is "a" there, but a NUL before other characters is kept.
NUL_CASES = [
    ["a\0b", "a\0c", "a", "a\0c"],
    ["a", "a\0", "a\0\0", "a"],
    pd.Series(["x\0", "x", "x\0"], dtype=object),
    np.array(["b\0z", "b\0a", "b"], dtype=object),
    pd.array(["q\0r", "q"], dtype="string"),
    [b"k", b"k\0", b"k\0\0"],
    np.array(["a", "a\0b", "a\0c", "a\0\0c", "a\0", "b"]),
    np.array([b"a", b"a\0b", b"a\0c", b"a\0\0c", b"a\0", b"b"]),
]


@pytest.mark.parametrize("values", NUL_CASES)
def test_strings_with_nul_stay_distinct(values):
    labels = dense_ids(values, "groups")
    as_list = list(values)
    assert list(labels.values) == sorted(set(as_list))
    assert [labels.values[i] for i in labels.ids] == as_list


def test_nul_labels_give_a_fold_to_every_group():
    from quorvel import stratified_group_folds_counts

    groups = ["a\0b", "a\0c", "a", "d"]
    counts = pd.DataFrame({"g": groups, "s": [0, 1, 0, 1], "n": [3, 3, 3, 3]})
    table = stratified_group_folds_counts(counts, "g", "s", "n", n_splits=2)
    assert list(table["g"]) == ["a", "a\0b", "a\0c", "d"]
    folds = stratified_group_folds([0, 1, 0, 1], groups, 2)
    assert sorted(np.bincount(folds)) == [2, 2]


def test_ids_are_a_private_copy():
    # Labels that are their own ids (0..G-1 as int32) are copied all the
    # same: the engine reads the ids without the GIL while the caller's
    # threads may write into the caller's array.
    groups = np.repeat(np.arange(50, dtype=np.int32), 2)
    for values in (groups, groups.astype(np.int64), groups.astype(float)):
        labels = dense_ids(values, "groups")
        assert not np.shares_memory(labels.ids, values)
        assert np.array_equal(labels.ids, groups)


CHANGING_INPUT = """
import threading, time
import numpy as np
from quorvel import stratified_group_folds

n = 1_000_000
rng = np.random.default_rng(0)
y = rng.integers(0, 5, n).astype(np.int32)
outcomes = set()
for delay in (0.0, 0.002, 0.02, 0.2):
    g = (np.arange(n, dtype=np.int32) // 3)
    writer = threading.Thread(target=lambda: (time.sleep(delay), g.fill(2**30),
                                              y.fill(-7)))
    writer.start()
    try:
        folds = stratified_group_folds(y, g, 5)
        assert folds.min() >= 0 and folds.max() <= 4
        outcomes.add("folds")
    except ValueError:
        # Any of the checks of the labels may see the change.
        outcomes.add("error")
    writer.join()
    y = rng.integers(0, 5, n).astype(np.int32)
print(sorted(outcomes))
"""


def test_an_array_changed_during_the_call_gives_folds_or_an_error():
    import subprocess
    import sys

    run = subprocess.run([sys.executable, "-c", CHANGING_INPUT], capture_output=True,
                         text=True, timeout=600)
    # A crash would end the process by a signal (a negative return code).
    assert run.returncode == 0, run.stderr[-2000:]
