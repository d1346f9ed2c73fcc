"""The default folds against scikit-learn's StratifiedGroupKFold
(shuffle=False) on data a sceptic would pick: heavy-tailed group sizes,
strata constant or mixed within groups, many and rare strata (up to a
thousand), a single stratum, k up to the number of groups. The default is never behind on both
counts at once: its criterion is at or below scikit-learn's, and its fold
sizes lie no further apart than scikit-learn's (or within 1 % of the mean
fold size)."""
import warnings

import numpy as np
import pytest

from quorvel import ManyStrataWarning, fold_balance, stratified_group_folds

sklearn_split = pytest.importorskip("sklearn.model_selection")


def sceptics_data(seed):
    rng = np.random.default_rng(seed)
    n_groups = int(rng.choice([6, 15, 40, 100, 300]))
    # seeds from 100 on: many strata, each group in a few of them
    n_strata = int(rng.choice([300, 1000])) if seed >= 100 else int(rng.choice([1, 2, 3, 5, 8, 20]))
    shape = rng.integers(0, 3)
    if shape == 0:  # Pareto: a group may outweigh a fold's share
        size = np.minimum(np.ceil(rng.random(n_groups) ** (-1 / rng.uniform(0.9, 2.5))), 3000)
    elif shape == 1:
        size = rng.integers(1, 10, n_groups)
    else:
        size = np.ceil(rng.lognormal(1, 1, n_groups))
    size = size.astype(int)
    share = np.arange(1, n_strata + 1) ** -rng.uniform(0, 2.5)
    share /= share.sum()
    if rng.random() < 0.5:
        y = np.concatenate([rng.choice(n_strata, m, p=share) for m in size])
    else:
        y = np.repeat(rng.choice(n_strata, n_groups, p=share), size)
    groups = np.repeat(rng.permutation(n_groups), size)
    k = int(rng.choice([2, 3, 5, 10, max(2, n_groups // 2), n_groups]))
    # scikit-learn refuses more folds than the largest stratum has members
    k = max(2, min(k, n_groups, int(np.bincount(y).max())))
    return y, groups, k


def summary(folds, y, groups, k):
    balance = fold_balance(folds, y, groups)
    sizes = np.bincount(folds, minlength=k)
    return balance.criterion, sizes.max() - sizes.min()


@pytest.mark.parametrize("seed", [*range(60), *range(100, 104)])
def test_default_is_never_behind_scikit_learn(seed):
    y, groups, k = sceptics_data(seed)
    if k > len(np.unique(groups)):
        pytest.skip("fewer groups than folds")
    sk_folds = np.empty(len(y), dtype=int)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", UserWarning)  # classes with few members
        splits = sklearn_split.StratifiedGroupKFold(n_splits=k).split(y, y, groups)
        for fold, (_, test) in enumerate(splits):
            sk_folds[test] = fold
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ManyStrataWarning)  # many strata on purpose
        ours = stratified_group_folds(y, groups, k)
    criterion, size_range = summary(ours, y, groups, k)
    sk_criterion, sk_range = summary(sk_folds, y, groups, k)
    assert criterion <= sk_criterion * (1 + 1e-12) + 1e-15
    assert size_range <= max(sk_range, 0.01 * len(y) / k)
