"""One rule for a single numeric stratum in every entry, as in the R
package: floats that are not all whole numbers are binned at their
quantiles into ``breaks`` bins, with a StrataBinningWarning; whole numbers
stay classes, however many."""
import sqlite3
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

from quorvel import (ManyStrataWarning, StrataBinningWarning, stratified_group_folds,
                     stratified_group_folds_counts)
from quorvel.sql import stratified_group_folds_db


def reproduction_rows():
    """80 groups of 1 to 5 rows and a normal outcome (the integers drawn
    first, then the normals)."""
    rng = np.random.default_rng(7)
    g = np.repeat(np.arange(80), rng.integers(1, 6, 80))
    x = rng.normal(size=len(g))
    return pd.DataFrame({"g": g, "x": x})


def fold_of_rows(table, rows):
    return table.set_index("g")["fold"].loc[rows["g"]].to_numpy()


def vector_entry(rows, breaks):
    return stratified_group_folds(rows["x"].to_numpy(), rows["g"].to_numpy(), breaks=breaks)


def counts_entry(rows, breaks):
    counts = rows.groupby(["g", "x"]).size().rename("n").reset_index()
    return fold_of_rows(stratified_group_folds_counts(counts, "g", "x", "n", breaks=breaks), rows)


def sql_entry(rows, breaks):
    con = sqlite3.connect(":memory:")
    try:
        rows.to_sql("rows", con, index=False)
        table = stratified_group_folds_db(con, "rows", "g", "x", breaks=breaks, collect=True)
    finally:
        con.close()
    return fold_of_rows(table, rows)


def dask_entry(rows, breaks):
    dd = pytest.importorskip("dask.dataframe")
    from quorvel.dask import stratified_group_folds as dask_folds
    return dask_folds(dd.from_pandas(rows, npartitions=3), "g", "x", breaks=breaks).compute(
        ).to_numpy()


ENTRIES = {"vector": vector_entry, "counts": counts_entry, "sql": sql_entry,
           "dask": dask_entry}


def r_folds(rows, tmp_path, breaks):
    """R's stratified_group_folds() on the same numbers, from 0."""
    np.savetxt(tmp_path / "x.txt", rows["x"], fmt="%.17g")
    np.savetxt(tmp_path / "g.txt", rows["g"], fmt="%d")
    script = (f'd <- "{tmp_path}"; x <- scan(file.path(d, "x.txt"), quiet = TRUE); '
              'g <- scan(file.path(d, "g.txt"), quiet = TRUE); '
              f'f <- suppressMessages(quorvel::stratified_group_folds(x, g, breaks = {breaks})); '
              'writeLines(as.character(f), file.path(d, "folds.txt"))')
    run = subprocess.run(["Rscript", "-e", script], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr[-2000:]
    return np.loadtxt(tmp_path / "folds.txt", dtype=int) - 1


@pytest.mark.parametrize("breaks", [4, 3])
@pytest.mark.parametrize("entry", list(ENTRIES))
def test_fractional_stratum_gets_r_folds_in_every_entry(r_fixtures, tmp_path, entry, breaks):
    rows = reproduction_rows()
    expected = r_folds(rows, tmp_path, breaks)
    with pytest.warns(StrataBinningWarning, match=f"in {breaks} bins at its quantiles"):
        got = ENTRIES[entry](rows, breaks)
    assert np.array_equal(got, expected)


@pytest.mark.parametrize("kind", ["float", "int"])
@pytest.mark.parametrize("entry", list(ENTRIES))
def test_whole_numbers_stay_classes_in_every_entry(entry, kind):
    rows = reproduction_rows()
    rows["x"] = np.round(rows["x"] * 1000).astype(kind)
    classes = pd.Categorical(rows["x"], categories=np.unique(rows["x"]))
    with warnings.catch_warnings():
        warnings.simplefilter("error", StrataBinningWarning)
        warnings.simplefilter("ignore", ManyStrataWarning)
        got = ENTRIES[entry](rows, 4)
        expected = stratified_group_folds(classes, rows["g"].to_numpy())
    assert np.array_equal(got, expected)
