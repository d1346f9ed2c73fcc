"""The name of the SQL entry's result table: a name that a PostgreSQL type
holds already, default names of concurrent processes, and two sessions
making the same name at once."""
import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

from quorvel.sql import stratified_group_folds_db

from scale_fixture import connect_postgres, fixture_rows, relations, write_rows

TYPES = {"row": "INTEGER", "patient": "TEXT", "status": "INTEGER", "sex": "TEXT",
         "age": "DOUBLE PRECISION"}

# Every kind of type that is no relation, so that to_regclass() misses it.
KINDS = {
    "enum": "CREATE TYPE {name} AS ENUM ('a')",
    "domain": "CREATE DOMAIN {name} AS integer",
    "range": "CREATE TYPE {name} AS RANGE (subtype = float8)",
    "multirange": ("CREATE TYPE {schema}quorvel_span AS RANGE (subtype = float8, "
                   "multirange_type_name = {name})"),
}


@pytest.mark.parametrize("temporary", [True, False], ids=["temporary", "table"])
@pytest.mark.parametrize("kind", KINDS)
def test_a_type_of_the_name_is_refused_before_any_work(kind, temporary):
    con = connect_postgres()
    try:
        rows = fixture_rows()
        write_rows(con, "rows", rows.assign(row=np.arange(len(rows))), TYPES, temporary=True)
        # A temporary table's row type goes to the session's temporary schema,
        # a table's to the first schema of the search path.
        schema = "pg_temp." if temporary else ""
        cursor = con.cursor()
        cursor.execute(KINDS[kind].format(name=f'{schema}"taken"', schema=schema))
        before = relations(con)
        with pytest.raises(ValueError, match="'taken' exists already"):
            stratified_group_folds_db(con, "rows", "patient", "status", 5, name="taken",
                                      temporary=temporary)
        assert relations(con) == before
        # the same name in the other schema is free
        other = stratified_group_folds_db(con, "rows", "patient", "status", 5, name="taken",
                                          temporary=not temporary)
        assert other == "taken"
    finally:
        con.rollback()
        con.close()


def test_default_names_differ_between_processes():
    code = "from quorvel._sql_database import next_name; print(next_name('quorvel_folds'))"
    names = {subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                            check=True).stdout.strip() for _ in range(2)}
    assert len(names) == 2 and all(n.startswith("quorvel_folds_") for n in names)


def test_a_name_made_meanwhile_by_another_session_is_named_as_existing():
    first, second = connect_postgres(), connect_postgres()
    table = f"race_rows_{os.getpid()}"
    rows = fixture_rows()
    write_rows(first, table, rows.assign(row=np.arange(len(rows))), TYPES)
    outcome = []

    def call_second():
        try:
            stratified_group_folds_db(second, table, "patient", "status", 5, name="raced",
                                      temporary=False)
            outcome.append(None)
        except Exception as error:  # noqa: BLE001 - checked below
            outcome.append(error)

    try:
        # The first session's table is made in its open transaction, not
        # committed: the second session's check of the name passes, and its
        # CREATE TABLE waits for the first session.
        cursor = first.cursor()
        cursor.execute("SELECT 1")
        stratified_group_folds_db(first, table, "patient", "status", 5, name="raced",
                                  temporary=False)
        thread = threading.Thread(target=call_second)
        thread.start()
        waited = 0.0
        while waited < 60:
            cursor.execute("SELECT wait_event_type FROM pg_stat_activity WHERE pid = %s",
                           (second.get_backend_pid(),))
            if cursor.fetchone() == ("Lock",) or not thread.is_alive():
                break
            time.sleep(0.05)
            waited += 0.05
        first.commit()
        thread.join(60)
        assert len(outcome) == 1 and isinstance(outcome[0], ValueError), outcome
        assert "name must be the name of a new table; 'raced' exists already" in str(outcome[0])
        # raised by the creation itself, after the check of the name had passed
        assert outcome[0].__cause__ is not None
    finally:
        second.rollback()
        second.close()
        cursor = first.cursor()
        cursor.execute(f'DROP TABLE IF EXISTS "raced", "{table}"')
        first.commit()
        first.close()
