"""fold_balance(): the report of the R package, with pandas tables."""
import numpy as np
import pandas as pd
import pytest

from quorvel import fold_balance, stratified_group_folds

from data import grouped


def test_report_tables_and_values():
    y = np.array(["a", "a", "b", "b", "a", "b", "a", "a"])
    groups = np.array([1, 1, 2, 2, 3, 3, 4, 5])
    folds = np.array([0, 0, 1, 1, 2, 2, 0, 1])
    balance = fold_balance(folds, y, groups)
    assert balance.counts.to_numpy().tolist() == [[3, 0], [1, 2], [1, 1]]
    assert list(balance.counts.columns) == ["a", "b"]
    assert np.allclose(balance.shares.sum(axis=0), 1.0)
    sd = np.std([[0.6, 0.0], [0.2, 2 / 3], [0.2, 1 / 3]], axis=0, ddof=1)
    assert balance.criterion == pytest.approx(sd.mean())
    assert balance.size_range == (2, 3)
    assert balance.size_spread == pytest.approx(1 / (8 / 3))
    assert balance.per_fold["groups"].tolist() == [2, 2, 1]
    assert list(balance.per_fold.columns) == ["fold", "observations", "groups", "a", "b"]
    # a: 5 over 3 folds -> 2, 2, 1; b: 3 -> 1, 1, 1
    floor = np.std([0.4, 0.4, 0.2], ddof=1) / 2
    assert balance.floor == pytest.approx(floor)
    text = repr(balance)
    assert "Fold balance: 3 folds, 8 observations in 5 groups" in text
    assert "Floor (each stratum split as evenly as whole counts allow)" in text


def test_empty_folds_count_and_categorical_folds():
    balance = fold_balance([0, 2, 2, 0], [1, 1, 0, 0])
    assert balance.size_range == (0, 2)
    assert pd.isna(balance.per_fold["groups"]).all()
    named = fold_balance(pd.Categorical(["x", "y", "y", "x"], categories=["x", "y", "z"]),
                         [1, 1, 0, 0])
    assert list(named.per_fold["fold"]) == ["x", "y", "z"]


def test_plot_draws_one_panel_per_variable():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    y, groups = grouped(seed=31)
    frame = pd.DataFrame({"y": y, "parity": y % 2 == 0})
    folds = stratified_group_folds(frame, groups, 4)
    axes = fold_balance(folds, frame, groups).plot()
    assert len(axes) == 2
    assert len(fold_balance(folds, y).plot()) == 1
