"""size_tolerance: how far apart the fold sizes of the default placement may
lie. The default, 0.01, is the placement as it always was; larger values let
starts of fold sizes further apart compete on the criterion, and inf lets
every refined start compete on the criterion alone. Every entry that takes
refine takes it and passes it on."""
import math
import sqlite3
import warnings

import numpy as np
import pandas as pd
import pytest
from sklearn.base import clone

from quorvel import (StratifiedGroupKFold, fold_balance, stratified_group_folds,
                     stratified_group_folds_counts)
from quorvel.sql import stratified_group_folds_db

from scale_fixture import write_rows

# A seed of heavy_tailed() where inf gives a lower criterion than the default.
TRADING_SEED = 29


def heavy_tailed(seed, n_groups=300):
    """Groups of Pareto(1.2) sizes (from 1 row; a few outweigh a fold's
    share), each in one of 3 strata; rows grouped, groups in random order."""
    rng = np.random.default_rng(seed)
    size = np.ceil(rng.pareto(1.2, n_groups) + 1).astype(int)
    stratum = rng.integers(0, 3, n_groups)
    groups = np.repeat(rng.permutation(n_groups), size)
    return np.repeat(stratum, size), groups


def several_variables(seed):
    y, groups = heavy_tailed(seed)
    other = np.random.default_rng(seed + 1).integers(0, 2, len(y))
    return pd.DataFrame({"status": y, "sex": other}), groups


def criterion(folds, y, groups):
    return fold_balance(folds, y, groups).criterion


def sklearn_folds(y, groups, k):
    from sklearn.model_selection import StratifiedGroupKFold as SklearnKFold

    folds = np.empty(len(y), dtype=int)
    for fold, (_, test) in enumerate(SklearnKFold(n_splits=k).split(y, y, groups)):
        folds[test] = fold
    return folds


@pytest.mark.parametrize("data, options", [
    (heavy_tailed(0), {}),
    (heavy_tailed(TRADING_SEED), {}),
    (heavy_tailed(TRADING_SEED), {"shuffle": True, "random_state": 3}),
    (several_variables(TRADING_SEED), {}),
])
def test_the_default_is_a_tolerance_of_one_percent(data, options):
    y, groups = data
    default = stratified_group_folds(y, groups, 5, **options)
    assert np.array_equal(stratified_group_folds(y, groups, 5, size_tolerance=0.01, **options),
                          default)
    splitter = StratifiedGroupKFold(5, size_tolerance=0.01, **options)
    assert np.array_equal(splitter.folds(None, y, groups), default)


# Seed 63: the default's search within scikit-learn's range of fold sizes
# finds a lower criterion than any start refined on its own; a wider bound
# keeps that search.
@pytest.mark.parametrize("seed", [0, 1, 2, 3, 4, TRADING_SEED, 63])
def test_no_bound_is_never_behind_greedy_nor_the_default(seed):
    y, groups = heavy_tailed(seed)
    unbounded = criterion(stratified_group_folds(y, groups, 5, size_tolerance=math.inf),
                          y, groups)
    greedy = criterion(stratified_group_folds(y, groups, 5, method="greedy"), y, groups)
    default = criterion(stratified_group_folds(y, groups, 5), y, groups)
    wider = criterion(stratified_group_folds(y, groups, 5, size_tolerance=0.2), y, groups)
    assert unbounded <= greedy * (1 + 1e-12)
    assert unbounded <= default * (1 + 1e-12)
    assert wider <= default * (1 + 1e-12)


@pytest.mark.parametrize("size_tolerance", [0.2, math.inf])
@pytest.mark.parametrize("seed", [0, 2, TRADING_SEED])
def test_wider_tolerances_keep_the_criterion_of_scikit_learn(seed, size_tolerance):
    # The criterion stays at or below scikit-learn's; the fold sizes may lie
    # as far apart as the tolerance allows.
    y, groups = heavy_tailed(seed)
    folds = stratified_group_folds(y, groups, 5, size_tolerance=size_tolerance)
    theirs = sklearn_folds(y, groups, 5)
    assert criterion(folds, y, groups) <= criterion(theirs, y, groups) * (1 + 1e-12) + 1e-15
    size_range = np.ptp(np.bincount(folds, minlength=5))
    assert size_range <= max(np.ptp(np.bincount(theirs, minlength=5)),
                             size_tolerance * len(y) / 5)


def test_a_wider_tolerance_can_trade_fold_sizes_for_balance():
    y, groups = heavy_tailed(TRADING_SEED)
    default = stratified_group_folds(y, groups, 5)
    unbounded = stratified_group_folds(y, groups, 5, size_tolerance=math.inf)
    assert criterion(unbounded, y, groups) < criterion(default, y, groups)


@pytest.mark.parametrize("data, options", [
    (heavy_tailed(TRADING_SEED), {"refine": False}),
    (heavy_tailed(TRADING_SEED), {"method": "greedy"}),
    (several_variables(TRADING_SEED), {}),
])
def test_no_effect_where_the_starts_compete_on_the_criterion_alone(data, options):
    y, groups = data
    assert np.array_equal(stratified_group_folds(y, groups, 5, size_tolerance=math.inf, **options),
                          stratified_group_folds(y, groups, 5, **options))


def test_the_splitter_keeps_it_as_a_parameter():
    y, groups = heavy_tailed(TRADING_SEED)
    cv = StratifiedGroupKFold(5, size_tolerance=math.inf)
    assert cv.get_params()["size_tolerance"] == math.inf
    assert repr(cv) == ("StratifiedGroupKFold(n_splits=5, random_state=None, shuffle=False, "
                        "size_tolerance=inf)")
    copy = clone(cv)
    assert copy.get_params() == cv.get_params()
    expected = stratified_group_folds(y, groups, 5, size_tolerance=math.inf)
    assert np.array_equal(copy.folds(None, y, groups), expected)
    copy.set_params(size_tolerance=0.01)
    assert np.array_equal(copy.folds(None, y, groups), stratified_group_folds(y, groups, 5))


def entry_folds(entry, rows, **options):
    """The fold of each row by the entry that starts from counts, a Dask
    DataFrame or a SQLite table."""
    if entry == "counts":
        counts = rows.groupby(["patient", "status"]).size().reset_index(name="n")
        table = stratified_group_folds_counts(counts, "patient", "status", "n", 5, **options)
    elif entry == "dask":
        dd = pytest.importorskip("dask.dataframe")
        from quorvel.dask import stratified_group_folds as dask_folds

        ddf = dd.from_pandas(rows, npartitions=3)
        return dask_folds(ddf, "patient", "status", 5, **options).compute().to_numpy()
    else:
        con = sqlite3.connect(":memory:")
        try:
            write_rows(con, "rows", rows, {"patient": "INTEGER", "status": "INTEGER"})
            with warnings.catch_warnings():
                warnings.simplefilter("error")
                table = stratified_group_folds_db(con, "rows", "patient", "status", 5,
                                                  collect=True, **options)
        finally:
            con.close()
    return table.set_index("patient")["fold"].loc[rows["patient"]].to_numpy()


@pytest.mark.parametrize("entry", ["counts", "dask", "sqlite"])
def test_entries_beyond_memory_pass_it_on(entry):
    y, groups = heavy_tailed(TRADING_SEED)
    rows = pd.DataFrame({"patient": groups, "status": y})
    expected = stratified_group_folds(y, groups, 5, size_tolerance=math.inf)
    assert not np.array_equal(expected, stratified_group_folds(y, groups, 5))
    assert np.array_equal(entry_folds(entry, rows, size_tolerance=math.inf), expected)
