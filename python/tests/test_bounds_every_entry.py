"""The engine's bounds and its one group per fold hold alike for every
entry: rows in memory (function and splitters), counts, Dask and SQL
(SQLite). The bounds reach the engine from each entry, and the estimate
counts the strata of each variable."""
import math
import sqlite3
import warnings

import numpy as np
import pandas as pd
import pytest

import quorvel
from quorvel import (RepeatedStratifiedGroupKFold, StratifiedGroupKFold, TooCostlyError,
                     stratified_group_folds, stratified_group_folds_counts)
from quorvel.sql import stratified_group_folds_db


def rows_of(n_groups, size, levels, seed=0):
    """n_groups groups of `size` rows; one string column per entry of
    levels, each of that many levels (every level occurs)."""
    rng = np.random.default_rng(seed)
    n = n_groups * size
    rows = {"g": np.repeat([f"g{i:03d}" for i in range(n_groups)], size)}
    for j, count in enumerate(levels):
        codes = np.concatenate([np.arange(count), rng.integers(0, count, n - count)])
        rows[f"s{j}"] = [f"v{c}" for c in codes]
    return pd.DataFrame(rows)


def in_memory(rows, strata, k, **options):
    return stratified_group_folds(rows[strata], rows["g"], k, **options)


def splitter(rows, strata, k, **options):
    return [test for _, test in StratifiedGroupKFold(k, **options).split(
        rows, rows[strata], rows["g"])]


def repeated(rows, strata, k, **options):
    # One repeat: the bounds of the placement itself (more repeats are
    # bounded together, ahead of the first).
    return list(RepeatedStratifiedGroupKFold(k, n_repeats=1, random_state=0, **options)
                .split(rows, rows[strata], rows["g"]))


def counts(rows, strata, k, **options):
    cells = rows.groupby(["g"] + strata).size().reset_index(name="n")
    return stratified_group_folds_counts(cells, "g", strata, "n", k, **options)


def dask(rows, strata, k, **options):
    dd = pytest.importorskip("dask.dataframe")
    import quorvel.dask
    ddf = dd.from_pandas(rows, npartitions=3)
    return quorvel.dask.stratified_group_folds(ddf, "g", strata, k, **options).compute()


def sql(rows, strata, k, **options):
    con = sqlite3.connect(":memory:")
    try:
        rows.to_sql("rows", con, index=False)
        return stratified_group_folds_db(con, "rows", "g", strata, k, collect=True, **options)
    finally:
        con.close()


ENTRIES = [in_memory, splitter, repeated, counts, dask, sql]

# (fixture, strata, k, refused with, allowed with): the refinement's tables
# of 40 groups in 5 folds against max_table_bytes (the placement's estimate,
# 320 bytes, fits 400); and two variables of 8 levels, whose estimate is
# 100 x 5 x (16 x 5 + 16) = 48,000 steps (the strata summed into one
# variable would give 28,000).
CASES = [
    ((40, 5, [2]), ["s0"], 5, {"max_table_bytes": 400}, {"max_table_bytes": math.inf}),
    ((100, 8, [8, 8]), ["s0", "s1"], 5, {"max_steps": 40000}, {"max_steps": 48000}),
]


@pytest.mark.parametrize("entry", ENTRIES, ids=lambda entry: entry.__name__)
@pytest.mark.parametrize("fixture, strata, k, refused, allowed", CASES)
def test_every_entry_keeps_the_bounds(entry, fixture, strata, k, refused, allowed):
    rows = rows_of(*fixture)
    with pytest.raises(TooCostlyError):
        entry(rows, strata, k, **refused)
    entry(rows, strata, k, **allowed)


def test_the_estimate_counts_the_strata_of_each_variable():
    cost = quorvel._engine.placement_cost(800, 100, [8, 8], 5, "balance", 40000, math.inf)
    assert (cost["exceeded"], cost["steps"], cost["limit"]) == ("steps", 48000, 40000)
    assert quorvel._engine.placement_cost(800, 100, [16], 5, "balance", 4e4, math.inf)[
        "steps"] == 28000


def group_folds(entry, rows, k, **options):
    """Each group's fold, by the order of the group labels."""
    result = entry(rows, ["s0"], k, **options)
    if entry in (counts, sql):
        return result.sort_values("g")["fold"].to_numpy()
    if entry is splitter:
        fold = np.empty(len(rows), dtype=int)
        for f, test in enumerate(result):
            fold[test] = f
        result = fold
    return pd.Series(np.asarray(result)).groupby(rows["g"].to_numpy()).first().to_numpy()


@pytest.mark.parametrize("entry", [in_memory, splitter, counts, dask, sql],
                         ids=lambda entry: entry.__name__)
def test_as_many_folds_as_groups_give_each_group_its_own(entry):
    rows = rows_of(12, 3, [3], seed=4)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert group_folds(entry, rows, 12).tolist() == list(range(12))
    order = np.random.default_rng(5).permutation(12)
    rank = np.empty(12, dtype=int)
    rank[order] = np.arange(12)
    assert group_folds(entry, rows, 12, shuffle=True, random_state=5).tolist() == rank.tolist()
