"""fold_balance(): the report of the R package, with pandas tables."""
import re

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


def test_a_split_is_measured_against_each_sides_share():
    y, groups = grouped(n_groups=300, seed=33, max_size=4)
    folds = stratified_group_folds(y, groups, 5)
    train, test = np.flatnonzero(folds != 0), np.flatnonzero(folds == 0)
    sides = fold_balance((train, test), y, groups)
    assert list(sides.per_fold["fold"]) == ["train", "test"]
    assert sides.target.to_numpy() == pytest.approx([len(train), len(test)] / np.float64(len(y)))
    # As folds, 0/1 ids of unequal sides look far from even.
    as_folds = fold_balance((folds == 0).astype(int), y, groups)
    assert as_folds.criterion > 0.3 and sides.criterion < 0.02
    assert 0 < sides.floor <= sides.criterion
    # each stratum's share minus the side's share, sd over the two sides
    shares = sides.shares.to_numpy() - sides.target.to_numpy()[:, None]
    assert sides.criterion == pytest.approx(np.std(shares, axis=0, ddof=1).mean())
    assert "Sizes: train " in repr(sides) and "in the sides' proportions" in repr(sides)
    # rows in neither side are left out
    part = fold_balance((train[:100], test[:50]), y, groups)
    assert part.per_fold["observations"].tolist() == [100, 50]


def test_report_of_several_variables_is_compact():
    rng = np.random.default_rng(34)
    y, groups = grouped(seed=34)
    labels = rng.random((len(y), 40)) < 0.3
    folds = stratified_group_folds(labels, groups, 5)
    text = repr(fold_balance(folds, labels, groups))
    assert "Mean over the 40 variables of their criteria: " in text
    assert "(30 more variables: see .variables)" in text
    assert len(text.splitlines()) < 150
    assert re.search(r"variable +strata +criterion +floor\n +label1 +2 ", text)


def test_plot_panels_wrap_and_hold_the_criterion():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    y, groups = grouped(seed=31)
    frame = pd.DataFrame({"y": y, "parity": y % 2 == 0, "a": y, "b": y, "c": y})
    folds = stratified_group_folds(frame, groups, 4)
    balance = fold_balance(folds, frame, groups)
    axes = balance.plot()
    assert len(axes) == 5
    figure = axes[0].figure
    assert figure.get_size_inches()[0] < 20   # a grid, not a strip
    assert f"criterion {balance.variables['y'].criterion:.3g}" in axes[0].get_title()
    plt.close(figure)
    one = fold_balance(folds, y).plot()
    assert len(one) == 1 and one[0].get_title().startswith("criterion ")
    plt.close(one[0].figure)


def test_whole_count_band_holds_the_even_split():
    from quorvel._balance_plot import whole_count_band
    low, high = whole_count_band([10, 9], 3)
    # 10 over 3 folds: 3 or 4 of 10; 9 over 3: exactly 3
    assert low[:, 0] == pytest.approx(100 * (0.3 - 1 / 3))
    assert high[:, 0] == pytest.approx(100 * (0.4 - 1 / 3))
    assert np.allclose(low[:, 1], 0) and np.allclose(high[:, 1], 0)
