"""A continuous target is cut into R's bins, so the same data give the same
folds in both languages whether given as a 1-D array or a one-column
DataFrame; the fixed holdout is R's stratified_group_initial_split()."""
import numpy as np
import pandas as pd
import pytest

from quorvel import (StrataBinningWarning, StratifiedGroupKFold, StratifiedGroupShuffleSplit,
                     fold_balance, stratified_group_folds)
from quorvel._variables import strata_variables

from test_same_folds_as_r import read_case


@pytest.mark.parametrize("breaks", [4, 10])
def test_bins_are_rs(r_fixtures, breaks):
    table = pd.read_csv(r_fixtures / "bins_bili.csv", dtype={"x": str})
    x = table["x"].astype(float).to_numpy()
    with pytest.warns(StrataBinningWarning, match=f"in {breaks} bins at its quantiles"):
        _, (labels,) = strata_variables(x, "bili", breaks)
    # the ids from 0 of bins 1..breaks
    assert np.array_equal(labels.values[labels.ids], table[f"bins{breaks}"].to_numpy())


def test_continuous_target_folds_are_rs_in_every_form(r_fixtures):
    frame, group, folds = read_case(r_fixtures, "pbcseq_bili")
    assert isinstance(frame, pd.DataFrame) and frame.shape[1] == 1
    for setting in folds.columns:
        method, refine, k = setting.split("_")
        expected = folds[setting].to_numpy() - 1
        for y in (frame, frame["bili"], frame["bili"].to_numpy()):
            with pytest.warns(StrataBinningWarning):
                got = stratified_group_folds(y, group, int(k), method=method,
                                             refine=refine == "TRUE")
            assert np.array_equal(got, expected), f"{setting} {type(y).__name__}"
    with pytest.warns(StrataBinningWarning):
        splitter = StratifiedGroupKFold(5).folds(None, frame["bili"].to_numpy(), group)
    assert np.array_equal(splitter, folds["balance_TRUE_5"].to_numpy() - 1)
    # the report measures the same bins
    with pytest.warns(StrataBinningWarning):
        balance = fold_balance(splitter, frame["bili"].to_numpy(), group)
    assert list(balance.counts.columns) == [1, 2, 3, 4]


@pytest.mark.parametrize("case", ["colon", "pbcseq", "large_group"])
def test_fixed_holdout_is_rs_initial_split(r_fixtures, case):
    data = pd.read_csv(r_fixtures / f"holdout_{case}.csv")
    cv = StratifiedGroupShuffleSplit(1, test_size=float(data["test_size"][0]),
                                     shuffle=False)
    (train, test), = cv.split(None, data["y"], data["group"])
    assert np.array_equal(test, np.flatnonzero(data["test"]))
    assert np.array_equal(train, np.flatnonzero(~data["test"]))


@pytest.mark.parametrize("case", ["colon", "pbcseq", "large_group"])
def test_report_of_a_split_is_rs(r_fixtures, case):
    data = pd.read_csv(r_fixtures / f"holdout_{case}.csv")
    expected = pd.read_csv(r_fixtures / f"holdout_{case}_balance.csv")
    sides = (np.flatnonzero(~data["test"]), np.flatnonzero(data["test"]))
    balance = fold_balance(sides, data["y"], data["group"])
    assert balance.criterion == pytest.approx(expected["criterion"][0], rel=1e-12)
    assert balance.floor == pytest.approx(expected["floor"][0], rel=1e-12, abs=1e-15)
