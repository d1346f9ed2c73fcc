"""The Dask entry gives every row the fold the rows in memory give it,
whatever the partitioning and on a cluster of worker processes; its errors
name the parameter."""
import doctest
import subprocess
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

from quorvel import StrataBinningWarning, stratified_group_folds_counts

from scale_fixture import fixture_rows, in_memory_folds

dd = pytest.importorskip("dask.dataframe")
import dask  # noqa: E402

from quorvel.dask import stratified_group_folds  # noqa: E402

SETTINGS = [
    ("status", {}),
    ("status", {"method": "greedy", "refine": False}),
    (["status", "sex", "age"], {}),
    (["status", "sex"], {"shuffle": True, "random_state": 7}),
    ("age", {"breaks": 3}),  # one fractional column: a continuous target, binned
]


def dask_folds(rows, group, strata, n_splits, npartitions, **options):
    ddf = dd.from_pandas(rows, npartitions=npartitions)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", StrataBinningWarning)
        folds = stratified_group_folds(ddf, group, strata, n_splits, **options)
    assert folds.npartitions == ddf.npartitions
    computed = folds.compute()
    assert computed.dtype == np.int32 and computed.name == "fold"
    assert computed.index.equals(rows.index)
    return computed.to_numpy()


@pytest.mark.parametrize("strata, options", SETTINGS)
@pytest.mark.parametrize("npartitions", [1, 4, 13])
def test_same_folds_as_in_memory_for_any_partitioning(strata, options, npartitions):
    rows = fixture_rows()
    expected = in_memory_folds(rows, "patient", strata, 5, **options)
    got = dask_folds(rows, "patient", strata, 5, npartitions, **options)
    assert np.array_equal(got, expected)


@pytest.mark.parametrize("kind", ["integers", "floats", "categorical", "booleans strata",
                                  "one group per fold"])
def test_same_folds_for_labels_of_every_kind(kind):
    rows = fixture_rows(seed=3, n_groups=40)
    codes = rows["patient"].str[1:].astype(int)
    strata, n_splits = "status", 4
    if kind == "integers":
        rows["patient"] = 1000 - 7 * codes
    elif kind == "floats":
        rows["patient"] = codes / 4
    elif kind == "categorical":
        order = sorted(set(rows["patient"]), reverse=True)
        rows["patient"] = pd.Categorical(rows["patient"], categories=order + ["unused"])
    elif kind == "booleans strata":
        rows["label1"] = rows["status"] == 1
        rows["label2"] = rows["sex"] == "f"
        strata = ["label1", "label2"]
    else:
        n_splits = rows["patient"].nunique()
    expected = in_memory_folds(rows, "patient", strata, n_splits)
    assert np.array_equal(dask_folds(rows, "patient", strata, n_splits, 5), expected)


def test_binning_warns_as_in_memory():
    rows = fixture_rows()
    ddf = dd.from_pandas(rows, npartitions=3)
    with pytest.warns(StrataBinningWarning, match="Stratifying by 'age' in 4 bins"):
        stratified_group_folds(ddf, "patient", ["status", "age"], 5)


def test_one_variable_equals_the_counts_entry():
    rows = fixture_rows(seed=5)
    counts = rows.groupby(["patient", "status"]).size().rename("n").reset_index()
    table = stratified_group_folds_counts(counts, "patient", "status", "n", 5)
    folds = stratified_group_folds(dd.from_pandas(rows, npartitions=4), "patient", "status")
    expected = table.set_index("patient")["fold"].loc[rows["patient"]].to_numpy()
    assert np.array_equal(folds.compute().to_numpy(), expected)


@pytest.fixture(scope="session")
def local_cluster():
    """One cluster of two worker processes for the session."""
    distributed = pytest.importorskip("distributed")
    with warnings.catch_warnings():
        # Debian's tornado and distributed disagree on the event loop API.
        warnings.simplefilter("ignore", DeprecationWarning)
        cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1,
                                           processes=True, dashboard_address=None)
    client = distributed.Client(cluster, set_as_default=False)
    yield client
    client.close()
    cluster.close()


def test_same_folds_on_a_cluster_of_worker_processes(local_cluster):
    rows = fixture_rows(seed=11, n_groups=80)
    with local_cluster.as_current():
        assert len(local_cluster.scheduler_info()["workers"]) == 2
        for strata in ("status", ["status", "sex", "age"]):
            expected = in_memory_folds(rows, "patient", strata, 5)
            assert np.array_equal(dask_folds(rows, "patient", strata, 5, 6), expected)


def _with_intervals(ddf):
    rows = ddf.compute()
    rows["span"] = pd.interval_range(0, len(rows))
    return dd.from_pandas(rows, npartitions=ddf.npartitions)


@pytest.mark.parametrize("call, error, message", [
    (lambda ddf: stratified_group_folds(ddf, "visit", "status"), ValueError,
     "group='visit' is not a column of ddf"),
    (lambda ddf: stratified_group_folds(ddf, "patient", ["status", "sx"]), ValueError,
     "strata='sx' is not a column of ddf"),
    (lambda ddf: stratified_group_folds(ddf, "patient", []), ValueError,
     "strata must name at least one column"),
    (lambda ddf: stratified_group_folds(ddf, "patient", ["sex", "sex"]), ValueError,
     "strata names column 'sex' twice"),
    (lambda ddf: stratified_group_folds(ddf.compute(), "patient", "status"), TypeError,
     "ddf must be a Dask DataFrame"),
    (lambda ddf: stratified_group_folds(ddf, "patient", "status", 1), ValueError,
     "n_splits must be at least 2"),
    (lambda ddf: stratified_group_folds(ddf, "patient", "status", 500), ValueError,
     "n_splits=500 greater than the number of groups: 60"),
    (lambda ddf: stratified_group_folds(ddf, "patient", "status", random_state=1), ValueError,
     "random_state has no effect"),
    (lambda ddf: stratified_group_folds(ddf, "patient", "status", size_tolerance=0.005),
     ValueError, "size_tolerance must be a number of at least 0.01"),
    (lambda ddf: stratified_group_folds(_with_intervals(ddf), "span", "status"), TypeError,
     r"column 'span' \(group\) must hold numbers, strings, booleans or dates, not Interval"),
    (lambda ddf: stratified_group_folds(_with_intervals(ddf), "patient", ["status", "span"]),
     TypeError, r"column 'span' \(strata\) must hold .* not Interval labels"),
])
def test_errors_name_the_parameter(call, error, message):
    ddf = dd.from_pandas(fixture_rows(), npartitions=3)
    with pytest.raises(error, match=message):
        call(ddf)


@pytest.mark.parametrize("column, parameter", [("patient", "group"), ("status", "strata"),
                                               ("age", "strata")])
def test_missing_labels_are_refused_with_their_rows(column, parameter):
    rows = fixture_rows()
    rows[column] = rows[column].astype(object)
    rows.loc[[3, 50, 51], column] = None if column == "patient" else np.nan
    ddf = dd.from_pandas(rows, npartitions=4)
    with pytest.raises(ValueError, match=f"Column '{column}' \\({parameter}\\) is missing in "
                                         "3 rows of ddf"):
        stratified_group_folds(ddf, "patient", ["status", "age"])


def test_quorvel_imports_without_dask():
    code = ("import sys, quorvel, quorvel.sql; "
            "print(any(m == 'dask' or m.startswith('dask.') for m in sys.modules))")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True)
    assert out.stdout.strip() == "False"


def test_docstring_examples():
    import quorvel.dask

    with dask.config.set(scheduler="synchronous"):
        result = doctest.testmod(quorvel.dask, optionflags=doctest.ELLIPSIS)
    assert result.attempted > 0 and result.failed == 0


def test_threads_of_one_worker_share_the_fold_lookup():
    # pandas builds an index's hash table on first use, unguarded: threads
    # mapping their first partitions at once must not see it half made.
    rng = np.random.default_rng(0)
    rows = pd.DataFrame({"group": rng.integers(0, 50_000, 200_000) / 4,
                         "stratum": rng.integers(0, 3, 200_000)})
    expected = in_memory_folds(rows, "group", "stratum", 5)
    ddf = dd.from_pandas(rows, npartitions=32)
    for _ in range(3):
        folds = stratified_group_folds(ddf, "group", "stratum", 5)
        with dask.config.set(scheduler="threads", num_workers=8):
            assert np.array_equal(folds.compute().to_numpy(), expected)
