"""Labels that differ only after a NUL character are distinct labels, as
groups and as strata, in numpy string and bytes arrays, object arrays and
pandas strings, in memory, on Dask and in SQLite: the folds are those of the same
labels recoded to integers in their order. (pandas hashes strings as C
strings, which end at the first NUL.)"""
import warnings

import numpy as np
import pandas as pd
import pytest

from quorvel import StrataBinningWarning, stratified_group_folds

# Ten groups; "\x01" starts the labels that Dask's workers group as they
# are and those they encode, so both kinds are among them.
GROUPS = ["a", "a\0b", "a\0c", "a\0\0c", "\x01", "\x0161", "b", "c", "d", "e"]
STRATA = ["x", "x\0y", "x\0z"]


def fixture(role):
    """(strata, groups) as label lists, the role's labels from its list."""
    if role == "groups":
        return [0, 1] * 25, GROUPS * 5
    rng = np.random.default_rng(2)
    return [STRATA[i] for i in rng.integers(0, 3, 300)], list(np.repeat(np.arange(60), 5))


def as_kind(labels, kind):
    if kind == "U":
        return np.array(labels)
    if kind == "S":
        return np.array([label.encode() for label in labels])
    if kind == "object":
        return np.array(labels, dtype=object)
    return pd.array(labels, dtype="string")


def ranks(labels):
    order = {label: i for i, label in enumerate(sorted(set(labels)))}
    return np.array([order[label] for label in labels])


def folds_of(entry, y, groups, n_splits):
    if entry == "sqlite":
        return sqlite_folds(y, groups, n_splits)
    if entry == "memory":
        return stratified_group_folds(y, groups, n_splits)
    dd = pytest.importorskip("dask.dataframe")
    from quorvel.dask import stratified_group_folds as dask_folds

    rows = pd.DataFrame({"g": groups, "s": y})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", StrataBinningWarning)
        folds = dask_folds(dd.from_pandas(rows, npartitions=3), "g", "s", n_splits)
    return folds.compute().to_numpy()


def sqlite_folds(y, groups, n_splits):
    import sqlite3

    from quorvel.sql import stratified_group_folds_db

    con = sqlite3.connect(":memory:")
    pd.DataFrame({"g": list(groups), "s": list(y)}).to_sql("t", con, index=False)
    table = stratified_group_folds_db(con, "t", "g", "s", n_splits, collect=True)
    fold = dict(zip(table["g"], table["fold"]))
    return np.array([fold[g] for g in groups])


# A DataFrame holds numpy strings as objects: Dask sees str, bytes and
# pandas strings.
CASES = [(entry, role, kind)
         for entry, kinds in (("memory", ["U", "S", "object", "string"]),
                              ("dask", ["object", "S", "string"]),
                              ("sqlite", ["object"]))
         for role in ("groups", "strata") for kind in kinds]


@pytest.mark.parametrize("entry, role, kind", CASES)
def test_labels_differing_after_a_nul_stay_apart(entry, role, kind):
    y, groups = fixture(role)
    n_splits = 5 if role == "groups" else 4
    expected = stratified_group_folds(ranks(y), ranks(groups), n_splits)
    if role == "groups":
        groups = as_kind(groups, kind)
    else:
        y = as_kind(y, kind)
    assert np.array_equal(folds_of(entry, y, groups, n_splits), expected)

