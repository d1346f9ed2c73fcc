"""The splitters follow scikit-learn's conventions: split() yields train and
test index arrays that partition the samples with every group whole on one
side, get_n_splits(), a repr with the parameters, and use as cv= in
scikit-learn's model selection."""
import warnings

import numpy as np
import pandas as pd
import pytest
from sklearn.linear_model import LogisticRegression
from sklearn.model_selection import GridSearchCV, cross_val_score, cross_validate

from quorvel import (RepeatedStratifiedGroupKFold, StratifiedGroupKFold,
                     StratifiedGroupShuffleSplit, fold_balance, stratified_group_folds)

from data import grouped, grouped_frame

SPLITTERS = [
    StratifiedGroupKFold(4),
    StratifiedGroupKFold(3, method="greedy", refine=False, shuffle=True, random_state=2),
    StratifiedGroupKFold(4, size_tolerance=float("inf")),
    RepeatedStratifiedGroupKFold(4, n_repeats=3, random_state=0),
    StratifiedGroupShuffleSplit(5, test_size=0.25, random_state=0),
    StratifiedGroupShuffleSplit(3, test_size=0.2, train_size=0.5, random_state=1),
]


@pytest.mark.parametrize("cv", SPLITTERS, ids=repr)
def test_splits_keep_groups_whole(cv):
    y, groups = grouped()
    X = np.zeros((len(y), 2))
    splits = list(cv.split(X, y, groups))
    assert len(splits) == cv.get_n_splits(X, y, groups)
    for train, test in splits:
        assert len(test) > 0 and len(train) > 0
        assert not set(groups[train]) & set(groups[test])
        assert np.all(np.diff(train) > 0) and np.all(np.diff(test) > 0)
        if not isinstance(cv, StratifiedGroupShuffleSplit) or cv.train_size is None:
            assert len(train) + len(test) == len(y)
    if not isinstance(cv, StratifiedGroupShuffleSplit):
        # every sample is tested once per repeat
        tested = np.concatenate([test for _, test in splits])
        assert np.array_equal(np.bincount(tested), np.full(len(y), len(splits) // cv.n_splits))


def test_kfold_is_the_function_and_reproducible():
    y, groups = grouped(seed=4)
    folds = stratified_group_folds(y, groups, 5)
    tests = [test for _, test in StratifiedGroupKFold(5).split(None, y, groups)]
    assert all(np.array_equal(t, np.flatnonzero(folds == f)) for f, t in enumerate(tests))
    shuffled = StratifiedGroupKFold(5, shuffle=True, random_state=7)
    a = [t for _, t in shuffled.split(None, y, groups)]
    b = [t for _, t in shuffled.split(None, y, groups)]
    assert all(np.array_equal(x, z) for x, z in zip(a, b))
    assert not all(np.array_equal(x, z) for x, z in zip(a, tests))


def test_positional_arguments_in_scikit_learns_order():
    y, groups = grouped(seed=5)
    by_position = StratifiedGroupKFold(5, True, 0)
    by_name = StratifiedGroupKFold(n_splits=5, shuffle=True, random_state=0)
    assert vars(by_position) == vars(by_name)
    assert np.array_equal(by_position.folds(None, y, groups), by_name.folds(None, y, groups))
    with pytest.raises(TypeError):
        StratifiedGroupKFold(5, True, 0, "greedy")  # quorvel's own: keyword-only


@pytest.mark.parametrize("cv, text", [
    (StratifiedGroupKFold(), "StratifiedGroupKFold(n_splits=5, random_state=None, "
                             "shuffle=False)"),
    (StratifiedGroupKFold(3, method="greedy"),
     "StratifiedGroupKFold(method='greedy', n_splits=3, random_state=None, shuffle=False)"),
    (StratifiedGroupKFold(3, size_tolerance=0.5),
     "StratifiedGroupKFold(n_splits=3, random_state=None, shuffle=False, size_tolerance=0.5)"),
    (RepeatedStratifiedGroupKFold(3, 2),
     "RepeatedStratifiedGroupKFold(n_repeats=2, n_splits=3, random_state=None)"),
    (StratifiedGroupShuffleSplit(test_size=0.3),
     "StratifiedGroupShuffleSplit(n_splits=10, random_state=None, test_size=0.3, "
     "train_size=None)"),
    (StratifiedGroupShuffleSplit(1, shuffle=False),
     "StratifiedGroupShuffleSplit(n_splits=1, random_state=None, shuffle=False, "
     "test_size=None, train_size=None)"),
])
def test_repr_reads_like_scikit_learns(cv, text):
    # scikit-learn's parameters always, quorvel's own where not the default
    assert repr(cv) == text


def test_model_selection_takes_the_splitters():
    frame, groups = grouped_frame()
    X = pd.get_dummies(frame[["sex", "site"]]).astype(float)
    y = (frame["outcome"] == 0).astype(int)
    scores = cross_val_score(LogisticRegression(), X, y, groups=groups,
                             cv=StratifiedGroupKFold(4))
    assert len(scores) == 4
    result = cross_validate(LogisticRegression(), X, y, groups=groups,
                            cv=RepeatedStratifiedGroupKFold(3, n_repeats=2, random_state=0))
    assert len(result["test_score"]) == 6
    search = GridSearchCV(LogisticRegression(), {"C": [0.1, 1.0]},
                          cv=StratifiedGroupShuffleSplit(3, test_size=0.25, random_state=0))
    search.fit(X, y, groups=groups)
    assert search.n_splits_ == 3


def test_several_variables_are_each_balanced():
    frame, groups = grouped_frame(seed=3)
    folds = StratifiedGroupKFold(4).folds(None, frame, groups)
    balance = fold_balance(folds, frame, groups)
    assert set(balance.variables) == {"outcome", "sex", "site"}
    for name in ("sex", "site"):
        alone = fold_balance(folds, frame[name], groups).criterion
        assert balance.variables[name].criterion == pytest.approx(alone)
    # each variable far better balanced than by chance (folds of a random order)
    chance = fold_balance(stratified_group_folds(frame, groups, 4, shuffle=True,
                                                 refine=False, random_state=1,
                                                 method="greedy"), frame, groups)
    assert balance.criterion < chance.criterion


def test_multi_label_indicator_matrix():
    rng = np.random.default_rng(8)
    y, groups = grouped(seed=8)
    labels = rng.random((len(y), 4)) < [0.5, 0.2, 0.1, 0.05]
    folds = stratified_group_folds(labels, groups, 4)
    same = stratified_group_folds(labels.astype(int), groups, 4)
    assert np.array_equal(folds, same)
    balance = fold_balance(folds, labels, groups)
    assert list(balance.variables) == ["label1", "label2", "label3", "label4"]
    assert balance.criterion < 0.05


def test_object_labels_leak_no_warning():
    y, groups = grouped(seed=6)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        folds = stratified_group_folds(pd.Series(y).astype(object),
                                       pd.Series(groups).astype(object), 4)
        fold_balance(folds, pd.Series(y).astype(object), groups.astype(object))


def test_regressor_gets_folds_of_the_binned_target():
    from sklearn.linear_model import LinearRegression

    from quorvel import StrataBinningWarning
    y, groups = grouped(seed=9)
    rng = np.random.default_rng(9)
    X = rng.normal(size=(len(y), 2))
    target = X @ [1.0, -2.0] + rng.normal(size=len(y))
    cv = StratifiedGroupKFold(4)
    with pytest.warns(StrataBinningWarning, match="in 4 bins at its quantiles"):
        scores = cross_val_score(LinearRegression(), X, target, groups=groups, cv=cv)
    assert len(scores) == 4
    with pytest.warns(StrataBinningWarning):
        folds = cv.folds(X, target, groups)
        quartiles = np.searchsorted(np.quantile(target, [0.25, 0.5, 0.75]), target)
        assert fold_balance(folds, quartiles).criterion < 0.02
