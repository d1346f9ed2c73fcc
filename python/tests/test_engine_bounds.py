"""Bounds at the engine's boundary: the refinement's tables (distinct group
compositions x folds) count against max_table_bytes before they are
allocated; k above the groups is refused by the engine itself."""
import math

import numpy as np
import pandas as pd
import pytest

from quorvel import TooCostlyError, _engine, stratified_group_folds, stratified_group_folds_counts


def distinct_groups():
    size = np.arange(1, 3001)
    group = np.repeat(np.arange(size.size), size)
    strata = np.zeros(group.size, dtype=np.int64)
    strata[np.cumsum(size)[::2] - 1] = 1
    return strata, group


@pytest.mark.parametrize("method", ["balance", "greedy"])
def test_refinement_tables_beyond_the_bound_are_refused(method):
    strata, group = distinct_groups()
    with pytest.raises(TooCostlyError, match="refining the placement would need tables"):
        stratified_group_folds(strata, group, n_splits=200, method=method, max_table_bytes=2e6)
    folds = stratified_group_folds(strata, group, n_splits=200, method=method, refine=False,
                                   max_table_bytes=2e6)
    assert folds.shape == group.shape
    counts = pd.DataFrame({"g": group, "s": strata, "n": 1}).groupby(["g", "s"], as_index=False).sum()
    with pytest.raises(TooCostlyError, match="refining the placement would need tables"):
        stratified_group_folds_counts(counts, "g", "s", "n", n_splits=200, method=method,
                                      max_table_bytes=2e6)


NO_BOUNDS = {"max_steps": math.inf, "max_table_bytes": math.inf}


def test_the_engine_refuses_k_above_the_groups():
    ids = np.array([0, 1, 0], dtype=np.int32)
    with pytest.raises(ValueError, match="k must be at most n_groups"):
        _engine.row_folds([ids], [2], np.arange(3, dtype=np.int32), 3, 4, "balance", None, True,
                          **NO_BOUNDS)
    with pytest.raises(ValueError, match="k must be at most n_groups"):
        _engine.row_folds([ids], [2], np.arange(3, dtype=np.int32), 3, 10**6, "greedy", None,
                          False, **NO_BOUNDS)


@pytest.mark.parametrize("bound", [1e300, float("inf"), 2.0**40])
def test_a_span_bound_beyond_ints_is_capped(bound):
    ids, labels = _engine.recode_whole_numbers(np.array([5.0, 3.0, 5.0]), bound)
    assert ids.tolist() == [1, 0, 1] and labels.tolist() == [3.0, 5.0]
    assert _engine.recode_whole_numbers(np.array([-2.0**31 + 1, 2.0**31]), bound) is None


def test_the_engines_errors_reach_python_by_their_kind():
    group = np.arange(4, dtype=np.int32)
    with pytest.raises(ValueError, match="strata and groups must hold ids") as bad:
        _engine.row_folds([np.array([0, 2, 0, 1], dtype=np.int32)], [2], group, 4, 2, "balance",
                          None, True, **NO_BOUNDS)
    assert not isinstance(bad.value, TooCostlyError)
    with pytest.raises(TooCostlyError) as costly:
        _engine.row_folds([np.array([0, 1, 0, 1], dtype=np.int32)], [2], group, 4, 2, "balance",
                          None, True, max_steps=10, max_table_bytes=math.inf)
    assert costly.value.cost["exceeded"] == "steps" and costly.value.cost["limit"] == 10
    # One class, made by the extension module, shown as quorvel's.
    assert TooCostlyError is _engine.TooCostlyError and issubclass(TooCostlyError, ValueError)
    assert f"{TooCostlyError.__module__}.{TooCostlyError.__name__}" == "quorvel.TooCostlyError"
