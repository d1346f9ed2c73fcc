"""How the SQL entry writes: SQLite's plan for the result table, a
SQLAlchemy transaction begun before any statement, and what would fail the
write late (the rights of the role, a group column without an index)
refused before the counting."""
import os
import re
import sqlite3

import numpy as np
import pytest

from quorvel._sql_database import Database
from quorvel.sql import DatabaseError, stratified_group_folds_db

from scale_fixture import (connect_postgres, fixture_rows, postgres_url, relations,
                           write_rows)

TYPES = {"row": "INTEGER", "patient": "TEXT", "status": "INTEGER", "sex": "TEXT",
         "age": "DOUBLE PRECISION"}


def rows_table(con, name="rows", temporary=True):
    rows = fixture_rows()
    write_rows(con, name, rows.assign(row=np.arange(len(rows))), TYPES, temporary=temporary)


def test_sqlite_finds_each_groups_fold_by_its_number(monkeypatch):
    con = sqlite3.connect(":memory:")
    rows_table(con)
    plans = []
    run = Database.run

    def explaining(self, text, params=()):
        if text.startswith('CREATE TABLE "folds" AS'):
            plans.extend(row[-1] for row in self.rows("EXPLAIN QUERY PLAN " + text, params))
        run(self, text, params)

    monkeypatch.setattr(Database, "run", explaining)
    stratified_group_folds_db(con, "rows", "patient", "status", 5, name="folds",
                              temporary=False)
    # The cells are scanned once and each fold looked up by gid; an automatic
    # index over the cells would be searched once per group.
    assert any(re.match(r"SEARCH (TABLE )?i USING INTEGER PRIMARY KEY", p) for p in plans), plans
    assert not any("AUTOMATIC" in p for p in plans), plans
    con.close()


@pytest.mark.parametrize("backend", ["sqlite", "postgresql"])
def test_a_sqlalchemy_transaction_begun_without_a_statement_is_the_callers(backend, tmp_path):
    sqlalchemy = pytest.importorskip("sqlalchemy")
    if backend == "sqlite":
        url = f"sqlite:///{tmp_path / 'rows.sqlite'}"
    else:
        connect_postgres().close()
        url = postgres_url()
    engine = sqlalchemy.create_engine(url)
    table = f"begun_rows_{os.getpid()}"
    raw = engine.raw_connection()
    rows_table(raw.dbapi_connection if hasattr(raw, "dbapi_connection") else raw.connection,
               table, temporary=False)
    raw.close()
    try:
        with engine.connect() as connection:
            for temporary in (False, True):
                transaction = connection.begin()
                name = stratified_group_folds_db(connection, table, "patient", "status", 5,
                                                 temporary=temporary)
                transaction.rollback()
                assert not sqlalchemy.inspect(connection).has_table(name)
                # committed with the caller's transaction
                transaction = connection.begin()
                name = stratified_group_folds_db(connection, table, "patient", "status", 5,
                                                 temporary=temporary)
                transaction.commit()
                folds = connection.execute(sqlalchemy.text(f'SELECT COUNT(*) FROM "{name}"'))
                assert folds.scalar() == 60
                if not temporary:
                    with connection.begin():
                        connection.execute(sqlalchemy.text(f'DROP TABLE "{name}"'))
    finally:
        with engine.begin() as connection:
            connection.execute(sqlalchemy.text(f'DROP TABLE IF EXISTS "{table}"'))
        engine.dispose()


@pytest.mark.parametrize("temporary", [True, False], ids=["temporary", "table"])
def test_a_role_without_temporary_tables_is_refused_before_any_work(temporary):
    con = connect_postgres()
    try:
        rows_table(con)
        cursor = con.cursor()
        cursor.execute("SELECT current_database()")
        database = cursor.fetchone()[0]
        role = f"quorvel_no_temp_{os.getpid()}"
        # all in the test's transaction, rolled back at its end
        cursor.execute(f'CREATE ROLE "{role}"')
        cursor.execute(f'REVOKE TEMPORARY ON DATABASE "{database}" FROM PUBLIC')
        cursor.execute(f'GRANT SELECT ON "rows" TO "{role}"')
        cursor.execute(f'GRANT CREATE ON SCHEMA public TO "{role}"')
        cursor.execute(f'SET LOCAL ROLE "{role}"')
        before = relations(con)
        with pytest.raises(DatabaseError, match="may not create temporary tables.*collect=True"):
            stratified_group_folds_db(con, "rows", "patient", "status", 5, temporary=temporary)
        assert relations(con) == before
        folds = stratified_group_folds_db(con, "rows", "patient", "status", 5, collect=True)
        assert len(folds) == 60
    finally:
        con.rollback()
        con.close()


def test_a_group_column_without_a_hash_index_is_refused_before_any_work():
    con = connect_postgres()
    try:
        cursor = con.cursor()
        cursor.execute("CREATE TEMPORARY TABLE priced AS SELECT (i % 12)::money AS price, "
                       "i % 2 AS s FROM generate_series(1, 60) AS i")
        before = relations(con)
        with pytest.raises(DatabaseError, match=r"can't index the group column 'price' "
                                                r"\(index=False writes .*\): .*money"):
            stratified_group_folds_db(con, "priced", "price", "s", 3)
        assert relations(con) == before
        name = stratified_group_folds_db(con, "priced", "price", "s", 3, index=False)
        cursor.execute(f'SELECT COUNT(*) FROM "{name}"')
        assert cursor.fetchone() == (12,)
    finally:
        con.rollback()
        con.close()
