"""The SQL entry on SQLite and on the suite's PostgreSQL: the folds of the
rows in memory and of R's database entry, the database's own equality for
the groups, one unit of work that a failure undoes, and errors that name the
parameter and write nothing."""
import doctest
import os
import shutil
import sqlite3
import subprocess
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

from quorvel import StrataBinningWarning
from quorvel.sql import DatabaseError, stratified_group_folds_db

from scale_fixture import (connect_postgres, fixture_rows, in_memory_folds, postgres_url,
                           relations, write_rows)

HERE = Path(__file__).resolve().parent
TYPES = {"row": "INTEGER", "patient": "TEXT", "status": "INTEGER", "sex": "TEXT",
         "age": "DOUBLE PRECISION"}
BACKENDS = ["sqlite", "postgresql"]


@pytest.fixture(params=BACKENDS)
def con(request):
    connection = sqlite3.connect(":memory:") if request.param == "sqlite" else connect_postgres()
    yield connection
    connection.rollback()
    connection.close()


def is_postgres(con):
    return not isinstance(con, sqlite3.Connection)


def query(con, text):
    cursor = con.cursor()
    cursor.execute(text)
    rows = cursor.fetchall()
    cursor.close()
    return rows


def rows_table(con, rows=None, name="rows"):
    rows = fixture_rows() if rows is None else rows
    rows = rows.assign(row=np.arange(len(rows)))[["row"] + list(rows.columns)]
    write_rows(con, name, rows, TYPES, temporary=True)
    return rows


def folds_of_rows(con, folds, group="patient", table="rows"):
    return np.array([f for (f,) in query(con, (
        f'SELECT f.fold FROM "{table}" AS r LEFT JOIN "{folds}" AS f '
        f'ON r."{group}" = f."{group}" ORDER BY r."row"'))])


def quiet(call, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", StrataBinningWarning)
        return call(*args, **kwargs)


@pytest.mark.parametrize("strata, options", [
    ("status", {}),
    (["status", "sex", "age"], {"method": "greedy"}),
    (["status", "sex"], {"shuffle": True, "random_state": 3}),
    ("age", {"breaks": 3}),  # one fractional column: a continuous target, binned
])
def test_same_folds_as_in_memory(con, strata, options):
    rows = rows_table(con)
    expected = in_memory_folds(rows, "patient", strata, 5, **options)
    name = quiet(stratified_group_folds_db, con, "rows", "patient", strata, 5, **options)
    assert name.startswith("quorvel_folds_")
    assert np.array_equal(folds_of_rows(con, name), expected)
    local = quiet(stratified_group_folds_db, con, "rows", "patient", strata, 5, collect=True,
                  **options)
    assert list(local.columns) == ["patient", "fold"]
    assert list(local["patient"]) == sorted(set(rows["patient"]))
    assert np.array_equal(local.set_index("patient")["fold"].loc[rows["patient"]], expected)
    # only the result table stays, with its index
    assert [r for r in relations(con) if r.startswith("quorvel_") and "index" not in r
            and not r.endswith("_idx")] == [name]


def r_available():
    if shutil.which("Rscript") is None:
        return False
    probe = subprocess.run(["Rscript", "-e", "library(quorvel); library(dbplyr)"],
                           capture_output=True)
    return probe.returncode == 0


def test_same_folds_as_r_database_entry(con, tmp_path):
    if not r_available():
        if os.environ.get("CI") == "true":
            pytest.fail("R's database entry is needed on CI")
        pytest.skip("R's package quorvel (or dbplyr) is not installed")
    rows = fixture_rows(seed=2)
    settings = ["status", "status,sex,age"]
    table = f"r_rows_{os.getpid()}"
    if is_postgres(con):
        where, backend = "", "postgresql"
        target = con
    else:
        where, backend = str(tmp_path / "rows.sqlite"), "sqlite"
        target = sqlite3.connect(where)
    write_rows(target, table, rows.assign(row=np.arange(len(rows))), TYPES)
    try:
        run = subprocess.run(["Rscript", str(HERE / "r_db_folds.R"), backend, where, table,
                              "patient", "5", str(tmp_path)] + settings,
                             capture_output=True, text=True)
        assert run.returncode == 0, run.stderr[-2000:]
        for i, strata in enumerate(settings, start=1):
            r_folds = pd.read_csv(tmp_path / f"folds_{i}.csv").set_index("patient")["fold"]
            name = quiet(stratified_group_folds_db, target, table, "patient",
                         strata.split(","), 5)
            got = dict(query(target, f'SELECT "patient", "fold" FROM "{name}"'))
            assert len(got) == len(r_folds) == rows["patient"].nunique()
            assert all(got[p] == r_folds[p] - 1 for p in r_folds.index), strata
    finally:
        target.rollback()
        cursor = target.cursor()
        cursor.execute(f'DROP TABLE "{table}"')
        cursor.close()
        target.commit()
        if target is not con:
            target.close()


def case_insensitive_type(con):
    if not is_postgres(con):
        return "TEXT COLLATE NOCASE"
    cursor = con.cursor()
    try:
        cursor.execute("SAVEPOINT icu")
        cursor.execute("CREATE COLLATION IF NOT EXISTS pg_temp.quorvel_nocase "
                       "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)")
    except Exception:  # noqa: BLE001 - a server built without ICU
        cursor.execute("ROLLBACK TO SAVEPOINT icu")
        pytest.skip("this PostgreSQL server has no ICU collations")
    cursor.close()
    return "TEXT COLLATE pg_temp.quorvel_nocase"


def test_the_database_decides_what_is_one_group(con):
    # Groups that differ only in case: the lower-case rows in stratum x,
    # the upper-case ones in y.
    cased = pd.DataFrame({"g": ["a", "A", "b", "B", "c", "C", "d", "D"] * 5,
                          "s": ["x", "y"] * 20})
    write_rows(con, "cased", cased, {"g": case_insensitive_type(con), "s": "TEXT"},
               temporary=True)
    name = stratified_group_folds_db(con, "cased", "g", "s", 2)
    assert len(query(con, f'SELECT * FROM "{name}"')) == 4
    joined = query(con, f'SELECT c.g, f.fold FROM cased AS c LEFT JOIN "{name}" AS f '
                        'ON c.g = f.g')
    assert len(joined) == 40 and all(fold is not None for _, fold in joined)
    assert all(len({f for g, f in joined if g.lower() == key}) == 1 for key in "abcd")
    with pytest.raises(ValueError, match="collect=True can't give a table that matches the "
                                         "rows .*a case-insensitive collation does"):
        stratified_group_folds_db(con, "cased", "g", "s", 2, collect=True)


def test_group_columns_keep_their_type_in_postgres():
    con = connect_postgres()
    try:
        cursor = con.cursor()
        cursor.execute(
            "CREATE TEMPORARY TABLE typed AS SELECT "
            "CAST('g' || (i % 7) AS char(5)) AS fixed, md5(CAST(i % 7 AS text))::uuid AS id, "
            "ARRAY[i % 7, 1] AS pair, CAST(1e29 AS numeric) + i % 6 AS wide, "
            "CASE WHEN i % 3 = 0 THEN 'x' ELSE 'y' END AS s FROM generate_series(1, 42) AS i")
        for column, n_groups in [("fixed", 7), ("id", 7), ("pair", 7), ("wide", 6)]:
            name = stratified_group_folds_db(con, "typed", column, "s", 3)
            counted = query(con, f'SELECT COUNT(*), COUNT(DISTINCT t.{column}), COUNT(f.fold) '
                                 f'FROM typed AS t JOIN "{name}" AS f ON t.{column} = f.{column}')
            assert counted == [(42, n_groups, 42)], column
            types = query(con, f"SELECT pg_typeof(t.{column})::text, pg_typeof(f.{column})::text "
                               f'FROM typed AS t, "{name}" AS f LIMIT 1')
            assert types[0][0] == types[0][1], column
        # Python reads the six 30-digit numbers as one float: no local table
        with pytest.raises(ValueError, match="Python reads some of its groups"):
            stratified_group_folds_db(con, "typed", "wide", "s", 3, collect=True)
    finally:
        con.rollback()
        con.close()


ERRORS = [
    ("missing group column", dict(group="visit"), ValueError,
     "group='visit' is not a column of table 'rows'"),
    ("missing strata column", dict(strata=["status", "sx"]), ValueError,
     "strata='sx' is not a column of table 'rows'"),
    ("missing table", dict(table="visits"), ValueError,
     "table='visits' is not a table or view"),
    ("NULL group", dict(update='"patient" = NULL'), ValueError,
     r"Column 'patient' \(group\) is NULL in 3 rows of table 'rows'"),
    ("NULL stratum", dict(update='"age" = NULL', strata=["status", "age"]), ValueError,
     r"Column 'age' \(strata\) is NULL in 3 rows"),
    ("NaN stratum", dict(update="\"age\" = 'NaN'", strata=["status", "age"]), ValueError,
     r"Column 'age' \(strata\) is NaN \(not a number\) in 3 rows"),
    ("mixed types", dict(update="\"status\" = 'x'"), TypeError,
     r"column 'status' \(strata\) must hold labels of one kind"),
    ("existing table", dict(name="ROWS"), ValueError,
     "name must be the name of a new table; 'ROWS' exists already"),
    ("long name", dict(name="n" * 64), ValueError, "name must be at most 63 bytes"),
    ("too many folds", dict(n_splits=500), ValueError, "greater than the number of groups"),
    ("group called fold", dict(group="fold"), ValueError, "group can't be a column called"),
    ("size_tolerance below 0.01", dict(size_tolerance=0.005), ValueError,
     "size_tolerance must be a number of at least 0.01"),
]


@pytest.mark.parametrize("case, change, error, message", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_name_the_parameter_and_write_nothing(con, case, change, error, message):
    change = dict(change)
    if case == "NaN stratum" and not is_postgres(con):
        pytest.skip("SQLite stores NaN as NULL")
    if case == "mixed types" and is_postgres(con):
        pytest.skip("a PostgreSQL column has one type")
    if case == "existing table" and is_postgres(con):
        change = dict(name="rows")  # PostgreSQL's names are case-sensitive once quoted
        message = message.replace("ROWS", "rows")
    if case == "long name" and not is_postgres(con):
        pytest.skip("SQLite takes names of any length")
    rows_table(con)
    if "update" in change:
        cursor = con.cursor()
        cursor.execute(f'UPDATE "rows" SET {change.pop("update")} WHERE "row" IN (3, 50, 51)')
        cursor.close()
    arguments = dict(table="rows", group="patient", strata="status", n_splits=5)
    arguments.update(change)
    before = relations(con)
    with pytest.raises(error, match=message):
        quiet(stratified_group_folds_db, con, **arguments)
    assert relations(con) == before


def test_write_is_undone_and_the_callers_transaction_goes_on(con):
    rows_table(con)
    cursor = con.cursor()
    cursor.execute('CREATE TEMPORARY TABLE "mine" ("x" INTEGER)')
    con.commit()
    cursor.execute('INSERT INTO "mine" VALUES (1)')  # the caller's open transaction
    before = relations(con)
    with pytest.raises(ValueError, match="greater than the number of groups"):
        stratified_group_folds_db(con, "rows", "patient", "status", 500)
    assert relations(con) == before
    name = stratified_group_folds_db(con, "rows", "patient", "status", 5)
    cursor.execute('INSERT INTO "mine" VALUES (2)')
    assert query(con, 'SELECT COUNT(*) FROM "mine"') == [(2,)]
    # the table was made in the caller's transaction, and goes with it
    con.rollback()
    assert query(con, 'SELECT COUNT(*) FROM "mine"') == [(0,)]
    assert name not in relations(con)
    cursor.close()


def test_outside_a_transaction_the_write_is_committed():
    con = connect_postgres()
    try:
        import psycopg2.extensions as extensions

        rows_table(con)
        for autocommit in (False, True):
            con.autocommit = autocommit
            name = stratified_group_folds_db(con, "rows", "patient", "status", 5)
            assert con.get_transaction_status() == extensions.TRANSACTION_STATUS_IDLE
            assert con.autocommit == autocommit
            con.autocommit = False
            con.rollback()
            assert name in relations(con)
            con.rollback()
    finally:
        con.close()


def test_a_failing_database_leaves_the_callers_transaction_usable():
    con = connect_postgres()
    try:
        cursor = con.cursor()
        cursor.execute("CREATE TEMPORARY TABLE docs AS SELECT json_build_object('a', i % 5) "
                       "AS doc, i % 2 AS s FROM generate_series(1, 20) AS i")
        before = relations(con)
        # json has no equality: the database refuses to group by it
        with pytest.raises(DatabaseError, match="failed while counting the rows of each "
                                                "group and stratum: .*equality operator"):
            stratified_group_folds_db(con, "docs", "doc", "s", 2, index=False)
        cursor.execute("SELECT COUNT(*) FROM docs")  # the caller's transaction goes on
        assert cursor.fetchone() == (20,)
        assert relations(con) == before
    finally:
        con.rollback()
        con.close()


@pytest.mark.parametrize("backend", BACKENDS)
def test_sqlalchemy_connections_and_engines(backend, tmp_path):
    sqlalchemy = pytest.importorskip("sqlalchemy")
    if backend == "sqlite":
        url = f"sqlite:///{tmp_path / 'rows.sqlite'}"
    else:
        connect_postgres().close()
        url = postgres_url()
    engine = sqlalchemy.create_engine(url)
    rows = fixture_rows(seed=4)
    table = f"sa_rows_{os.getpid()}"
    raw = engine.raw_connection()
    write_rows(raw.dbapi_connection if hasattr(raw, "dbapi_connection") else raw.connection,
               table, rows.assign(row=np.arange(len(rows))), TYPES)
    raw.close()
    expected = in_memory_folds(rows, "patient", "status", 5)
    name = "never made"
    try:
        with pytest.raises(ValueError, match="temporary=True needs a connection that stays"):
            stratified_group_folds_db(engine, table, "patient", "status", 5)
        name = stratified_group_folds_db(engine, table, "patient", "status", 5,
                                         temporary=False)
        with engine.connect() as connection:
            temporary = stratified_group_folds_db(connection, table, "patient", "status", 5)
            for folds in (name, temporary):
                got = connection.execute(sqlalchemy.text(
                    f'SELECT f.fold FROM "{table}" AS r JOIN "{folds}" AS f '
                    f'ON r.patient = f.patient ORDER BY r."row"')).fetchall()
                assert np.array_equal([f for (f,) in got], expected)
    finally:
        with engine.begin() as connection:
            for dropped in (table, name):
                connection.execute(sqlalchemy.text(f'DROP TABLE IF EXISTS "{dropped}"'))
        engine.dispose()


def test_names_are_quoted_and_values_bound(con):
    odd = {"row": 'r"o%w?', "patient": 'pa"tient; DROP TABLE x --', "status": "st%s?tus"}
    rows = fixture_rows()
    expected = in_memory_folds(rows, "patient", "status", 5)
    renamed = rows.assign(row=np.arange(len(rows)))[["row", "patient", "status"]]
    write_rows(con, 'ta"ble', renamed.rename(columns=odd),
               {odd[c]: TYPES[c] for c in renamed.columns}, temporary=True)
    name = stratified_group_folds_db(con, 'ta"ble', odd["patient"], odd["status"], 5,
                                     name='fo"lds?')
    assert name == 'fo"lds?'
    got = query(con, 'SELECT f.fold FROM "ta""ble" AS r JOIN "fo""lds?" AS f '
                     'ON r."pa""tient; DROP TABLE x --" = f."pa""tient; DROP TABLE x --" '
                     'ORDER BY r."r""o%w?"')
    assert np.array_equal([f for (f,) in got], expected)


def test_docstring_examples():
    import quorvel.sql

    result = doctest.testmod(quorvel.sql, optionflags=doctest.ELLIPSIS)
    assert result.attempted > 0 and result.failed == 0
