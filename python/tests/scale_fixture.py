"""A small table for the entries that keep the rows where they are (Dask,
SQL databases), and the connections their tests use.

PostgreSQL is the server that .ci/run starts (tools/postgres_cluster.sh),
found through QUORVEL_PG_HOST, QUORVEL_PG_PORT, QUORVEL_PG_USER and
QUORVEL_PG_DBNAME. On CI (CI=true), or whenever one of these is set, a
missing server fails the tests that need it, as in the R tests; elsewhere
they are skipped.
"""
import os
import warnings

import numpy as np
import pandas as pd
import pytest

from quorvel import StrataBinningWarning, stratified_group_folds

POSTGRES_SETTINGS = {"host": "QUORVEL_PG_HOST", "port": "QUORVEL_PG_PORT",
                     "user": "QUORVEL_PG_USER", "dbname": "QUORVEL_PG_DBNAME"}


def fixture_rows(seed=0, n_groups=60):
    """Patients of 1 to 6 visits whose status varies within the patient,
    a sex, and an age with many distinct values (binned among several
    variables); rows in random order."""
    rng = np.random.default_rng(seed)
    size = rng.integers(1, 7, n_groups)
    patient = np.repeat([f"p{i:03d}" for i in range(n_groups)], size)
    n = len(patient)
    rows = pd.DataFrame({
        "patient": patient,
        "status": rng.choice(3, n, p=[0.6, 0.3, 0.1]),
        "sex": rng.choice(["f", "m"], n),
        "age": np.round(rng.normal(60, 10, n), 1),
    })
    return rows.iloc[rng.permutation(n)].reset_index(drop=True)


def in_memory_folds(rows, group, strata, n_splits, **options):
    """The folds of the rows in memory: one strata column as a Series,
    several as a DataFrame."""
    y = rows[strata] if isinstance(strata, str) else rows[list(strata)]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", StrataBinningWarning)
        return stratified_group_folds(y, rows[group], n_splits, **options)


def postgres_required():
    return (os.environ.get("CI", "").lower() == "true"
            or any(os.environ.get(v) for v in POSTGRES_SETTINGS.values()))


def connect_postgres():
    """A psycopg2 connection to the suite's server, or a skip (a failure on
    CI) where there is none."""
    if not postgres_required():
        pytest.skip("no PostgreSQL server: set QUORVEL_PG_HOST and QUORVEL_PG_PORT, or "
                    "run .ci/run")
    try:
        import psycopg2
    except ImportError:
        pytest.fail("psycopg2 is needed for the PostgreSQL tests (Debian: python3-psycopg2; "
                    "tools/setup_python.sh installs it)")
    settings = {key: os.environ[var] for key, var in POSTGRES_SETTINGS.items()
                if os.environ.get(var)}
    try:
        return psycopg2.connect(**settings)
    except psycopg2.Error as error:
        pytest.fail(f"the PostgreSQL test server is unreachable: {error}")


def postgres_url():
    settings = {key: os.environ.get(var, "") for key, var in POSTGRES_SETTINGS.items()}
    return (f"postgresql+psycopg2://{settings['user']}@{settings['host']}:"
            f"{settings['port'] or 5432}/{settings['dbname'] or 'postgres'}")


def write_rows(con, table, rows, types, temporary=False):
    """The rows into a new table of the given SQL column types."""
    marker = "?" if type(con).__module__.startswith("sqlite3") else "%s"
    columns = ", ".join(f"{quote(c)} {types[c]}" for c in rows.columns)
    cursor = con.cursor()
    cursor.execute(f'CREATE {"TEMPORARY " if temporary else ""}TABLE {quote(table)} ({columns})')
    values = [tuple(None if pd.isna(v) else (v.item() if hasattr(v, "item") else v)
                    for v in row) for row in rows.itertuples(index=False)]
    cursor.executemany(f'INSERT INTO {quote(table)} VALUES ({", ".join([marker] * rows.shape[1])})',
                       values)
    cursor.close()
    con.commit()


def quote(name):
    return '"' + name.replace('"', '""') + '"'


def relations(con):
    """The names of the tables, views and indexes the session sees."""
    cursor = con.cursor()
    if type(con).__module__.startswith("sqlite3"):
        cursor.execute("SELECT name FROM sqlite_master UNION ALL "
                       "SELECT name FROM sqlite_temp_master")
    else:
        cursor.execute("SELECT c.relname FROM pg_class c JOIN pg_namespace n "
                       "ON n.oid = c.relnamespace WHERE n.nspname NOT IN "
                       "('pg_catalog', 'information_schema', 'pg_toast') "
                       "AND n.nspname NOT LIKE 'pg_toast%'")
    names = sorted(row[0] for row in cursor.fetchall())
    cursor.close()
    return names
