"""The same data give the same folds in Python as in R (Python's fold ids
are R's minus one): labels of every kind, both methods, with and without
refinement, several variables, as many folds as groups, and the counts
entry."""
import warnings

import numpy as np
import pandas as pd
import pytest

from quorvel import (StrataBinningWarning, StratifiedGroupKFold, stratified_group_folds,
                     stratified_group_folds_counts)

CASES = ["colon_status", "colon_rx", "pbcseq_status", "synthetic_strings",
         "synthetic_numbers", "synthetic_booleans", "synthetic_factor",
         "one_group_per_fold", "pbcseq_variables", "synthetic_variables", "pbcseq_bili"]


def read_column(values, kind, levels):
    """A column as R held it: numbers, strings, booleans or a categorical."""
    if kind == "numeric":
        numbers = values.astype(float)
        return numbers.astype(np.int64) if (numbers == np.round(numbers)).all() else numbers
    if kind == "logical":
        return values.map({"TRUE": True, "FALSE": False}).astype(bool)
    if kind == "factor":
        return pd.Categorical(values, categories=levels.split("|"))
    return values.astype(object)


def read_case(directory, case):
    data = pd.read_csv(directory / f"{case}_data.csv", dtype=str, keep_default_na=False,
                       encoding="utf-8")
    types = pd.read_csv(directory / f"{case}_types.csv", dtype=str, keep_default_na=False)
    columns = {row.column: read_column(data[row.column], row.type, row.levels)
               for row in types.itertuples()}
    group = columns.pop("group")
    y = columns["y"] if list(columns) == ["y"] else pd.DataFrame(columns)
    folds = pd.read_csv(directory / f"{case}_folds.csv")
    return y, group, folds


@pytest.mark.parametrize("case", CASES)
def test_fixed_order_folds_equal_r_minus_one(r_fixtures, case):
    y, group, folds = read_case(r_fixtures, case)
    for setting in folds.columns:
        method, refine, k = setting.split("_")
        expected = folds[setting].to_numpy() - 1
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", StrataBinningWarning)
            got = stratified_group_folds(y, group, int(k), method=method,
                                         refine=refine == "TRUE")
        assert np.array_equal(got, expected), f"{case} {setting}"


@pytest.mark.parametrize("case", ["colon_status", "synthetic_variables"])
def test_splitter_test_sets_are_r_folds(r_fixtures, case):
    y, group, folds = read_case(r_fixtures, case)
    expected = folds["balance_TRUE_5"].to_numpy() - 1
    cv = StratifiedGroupKFold(5)
    X = np.zeros((len(expected), 1))
    for fold, (train, test) in enumerate(cv.split(X, y, group)):
        assert np.array_equal(test, np.flatnonzero(expected == fold))
        assert np.array_equal(train, np.flatnonzero(expected != fold))


def test_r_fixtures_cover_every_case(r_fixtures):
    written = sorted(p.name[:-len("_data.csv")] for p in r_fixtures.glob("*_data.csv"))
    assert written == sorted(CASES)


@pytest.mark.parametrize("method", ["balance", "greedy"])
def test_counts_entry_equals_r(r_fixtures, method):
    counts = pd.read_csv(r_fixtures / "counts_colon.csv")
    expected = pd.read_csv(r_fixtures / f"counts_colon_{method}.csv")
    got = stratified_group_folds_counts(counts, "id", "status", "n", 5, method=method)
    assert list(got.columns) == ["id", "fold"]
    assert np.array_equal(got["id"], expected["id"])
    assert np.array_equal(got["fold"], expected["fold"] - 1)


def test_fold_balance_equals_r(r_fixtures):
    from quorvel import fold_balance

    y, group, folds = read_case(r_fixtures, "colon_status")
    expected = pd.read_csv(r_fixtures / "balance_colon.csv", dtype=str).iloc[0]
    balance = fold_balance(folds["balance_TRUE_5"].to_numpy() - 1, y, group)
    assert balance.criterion == pytest.approx(float(expected["criterion"]), rel=1e-12)
    assert balance.floor == pytest.approx(float(expected["floor"]), rel=1e-12)
    assert balance.size_range == (int(expected["smallest"]), int(expected["largest"]))
    assert "|".join(map(str, balance.per_fold["groups"])) == expected["groups"]


def test_fold_balance_of_several_variables_equals_r(r_fixtures):
    from quorvel import fold_balance

    y, group, folds = read_case(r_fixtures, "pbcseq_variables")
    expected = pd.read_csv(r_fixtures / "balance_pbcseq_variables.csv", dtype=str)
    strata = pd.read_csv(r_fixtures / "balance_pbcseq_variables_strata.csv", dtype=str)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", StrataBinningWarning)
        balance = fold_balance(folds["balance_TRUE_5"].to_numpy() - 1, y, group)
    got = {name: v.criterion for name, v in balance.variables.items()}
    got["overall"] = balance.criterion
    floors = {name: v.floor for name, v in balance.variables.items()}
    floors["overall"] = balance.floor
    for row in expected.itertuples():
        assert got[row.variable] == pytest.approx(float(row.criterion), rel=1e-12, abs=1e-15)
        assert floors[row.variable] == pytest.approx(float(row.floor), rel=1e-12, abs=1e-15)
    assert len(got) == len(expected)
    assert list(balance.counts.columns) == list(strata["stratum"])
