"""One connection to SQLite or PostgreSQL, whatever the caller holds: a
DB-API connection (sqlite3, psycopg2), a SQLAlchemy Connection or Engine.

Names reach the SQL only quoted, values only bound. All writing happens in
one unit that a failure undoes as a whole without touching the caller's own
work: inside a transaction of the caller a savepoint, outside one a
transaction of its own.
"""
import io
import secrets
import sys

import numpy as np


class DatabaseError(RuntimeError):
    """The database failed at one step of the work; the message names the
    step, the database's own error is the cause."""


class Database:
    """The DB-API connection behind `con`, its dialect ("sqlite" or
    "postgresql"), its parameter style and its error class."""

    def __init__(self, con):
        self.pooled = None
        self.engine = False
        # A transaction begun through SQLAlchemy reaches the driver only with
        # its first statement: until then the driver reads as idle.
        self.begun = False
        raw = con
        if type(con).__module__.split(".")[0] == "sqlalchemy":
            raw, self.pooled = _sqlalchemy_dbapi(con)
            self.engine = self.pooled is not None
            in_transaction = getattr(con, "in_transaction", None)
            self.begun = not self.engine and callable(in_transaction) and bool(in_transaction())
        module = sys.modules.get(type(raw).__module__.split(".")[0])
        name = getattr(module, "__name__", "")
        if name == "sqlite3":
            self.dialect = "sqlite"
        elif name == "psycopg2":
            self.dialect = "postgresql"
        else:
            self.close()
            raise TypeError(
                "con must be a connection to SQLite or PostgreSQL: a DB-API connection "
                "(sqlite3, psycopg2) or a SQLAlchemy Connection or Engine on one, not "
                f"{type(con).__module__}.{type(con).__name__}.")
        self.con = raw
        self.module = module
        # psycopg2 formats the text with the values: a % of a name is doubled.
        self.pyformat = getattr(module, "paramstyle", "qmark") != "qmark"
        self.marker = "%s" if self.pyformat else "?"
        self.errors = (getattr(module, "Error", Exception),)

    def close(self):
        """Gives a connection taken from an Engine's pool back."""
        if self.pooled is not None:
            self.pooled.close()
            self.pooled = None

    # --- statements ---------------------------------------------------------

    def quote(self, name):
        """A name, quoted for the text of a statement."""
        quoted = quote_identifier(name)
        return quoted.replace("%", "%%") if self.pyformat else quoted

    def execute(self, text, params=()):
        """Runs text in which values stand as self.marker; always with a
        tuple of values, so that the driver always reads %% as %."""
        cursor = self.con.cursor()
        cursor.execute(text, tuple(params))
        return cursor

    def rows(self, text, params=()):
        cursor = self.execute(text, params)
        try:
            return cursor.fetchall()
        finally:
            cursor.close()

    def run(self, text, params=()):
        self.execute(text, params).close()

    def chunks(self, text, size=100_000):
        """The rows of a query in lists of at most `size`: a server-side
        cursor in PostgreSQL, so that neither side holds the whole result."""
        if self.dialect == "postgresql":
            cursor = self.con.cursor(name=next_name("quorvel_cursor"))
            cursor.itersize = size
        else:
            cursor = self.con.cursor()
        try:
            cursor.execute(text, ())
            while True:
                rows = cursor.fetchmany(size)
                if not rows:
                    break
                yield rows
        finally:
            cursor.close()

    def append_integers(self, table, columns, values):
        """Rows of integers into the table named `table` (a name of ours):
        COPY in PostgreSQL, a bound insert elsewhere."""
        names = ", ".join(quote_identifier(c) for c in columns)
        cursor = self.con.cursor()
        try:
            if self.dialect == "postgresql":
                lines = map("\t".join, zip(*(map(str, np.asarray(v).tolist()) for v in values)))
                buffer = io.StringIO("\n".join(lines) + "\n")
                cursor.copy_expert(f"COPY {quote_identifier(table)} ({names}) FROM STDIN",
                                   buffer)
            else:
                markers = ", ".join(self.marker for _ in columns)
                cursor.executemany(
                    f"INSERT INTO {self.quote(table)} ({names}) VALUES ({markers})",
                    zip(*(map(int, v) for v in values)))
        finally:
            cursor.close()

    # --- names --------------------------------------------------------------

    def relation_exists(self, name, schema=None):
        """Whether a table or view of that name exists: in SQLite compared as
        SQLite compares names (ASCII letters without regard to case), over
        every schema and the temporary ones; in PostgreSQL as the name
        resolves on the search path (a temporary table first)."""
        if self.dialect == "postgresql":
            qualified = quote_identifier(name) if schema is None else (
                quote_identifier(schema) + "." + quote_identifier(name))
            return self.rows(f"SELECT to_regclass({self.marker})",
                             (qualified,))[0][0] is not None
        same = f"WHERE name = {self.marker} COLLATE NOCASE"
        if schema is not None:
            return bool(self.rows(
                f"SELECT 1 FROM {self.quote(schema)}.sqlite_master {same}", (name,)))
        try:
            found = self.rows(f"SELECT 1 FROM pragma_table_list {same} UNION ALL "
                              f"SELECT 1 FROM sqlite_temp_master {same}", (name, name))
        except self.errors:  # SQLite before 3.37
            found = self.rows(f"SELECT 1 FROM sqlite_master {same} UNION ALL "
                              f"SELECT 1 FROM sqlite_temp_master {same}", (name, name))
        return bool(found)

    def name_taken(self, name, temporary=True):
        """Whether a new table of that name would clash: with a relation
        (relation_exists()) or, in PostgreSQL, with a type of the schema the
        table would go to (its row type takes the name there), an enum,
        domain or range type included."""
        if self.relation_exists(name):
            return True
        if self.dialect != "postgresql":
            return False
        schema = ("pg_catalog.pg_my_temp_schema()" if temporary else
                  "(SELECT oid FROM pg_catalog.pg_namespace "
                  "WHERE nspname = pg_catalog.current_schema())")
        # An array type made along with its element type gives way: the
        # server renames it.
        return bool(self.rows(
            f"SELECT 1 FROM pg_catalog.pg_type AS t WHERE t.typname = {self.marker} "
            f"AND t.typnamespace = {schema} AND NOT EXISTS (SELECT 1 FROM "
            "pg_catalog.pg_type AS e WHERE e.typarray = t.oid)", (name,)))

    def unused_name(self, prefix, temporary=True):
        while True:
            name = next_name(prefix)
            if not self.name_taken(name, temporary):
                return name

    def duplicate_name(self, error):
        """Whether an error of CREATE TABLE says that its name was taken in
        the meantime (another session made it, or is making it, after the
        check of the name)."""
        if self.dialect == "postgresql":
            # duplicate_table, duplicate_object, and the unique index of the
            # catalog that a concurrent creation of the same name runs into
            return getattr(error, "pgcode", None) in ("42P07", "42710", "23505")
        return "already exists" in str(error)

    def identifier_limit(self):
        """PostgreSQL cuts longer names short without an error."""
        if self.dialect != "postgresql":
            return None
        return int(self.rows("SHOW max_identifier_length")[0][0])

    # --- the unit of work ---------------------------------------------------

    def open_unit(self):
        """A savepoint inside a transaction of the caller (always in SQLite,
        where a savepoint outside one is a transaction); a transaction of
        our own otherwise. Returns (commit, rollback)."""
        if self.dialect == "postgresql":
            status = self.con.get_transaction_status()
            extensions = sys.modules["psycopg2.extensions"]
            if status == extensions.TRANSACTION_STATUS_INERROR:
                raise DatabaseError(
                    "The database failed while starting to write: the connection's "
                    "transaction has failed already; roll it back before calling again.")
            # The savepoint's own statement begins the caller's transaction
            # in the driver, as the caller's first statement would.
            if status == extensions.TRANSACTION_STATUS_IDLE and not (
                    self.begun and not self.con.autocommit):
                return self._own_transaction()
        elif self.begun and not self.con.in_transaction and self.con.isolation_level is not None:
            # Outside a transaction a savepoint is one of its own, which its
            # release would commit behind the caller's back.
            self.run("BEGIN")
        point = self.quote(next_name("quorvel_write"))
        self.run(f"SAVEPOINT {point}")

        def rollback():
            self.run(f"ROLLBACK TO SAVEPOINT {point}")
            self.run(f"RELEASE SAVEPOINT {point}")

        return (lambda: self.run(f"RELEASE SAVEPOINT {point}")), rollback

    def _own_transaction(self):
        """psycopg2 begins a transaction before the first statement unless
        in autocommit mode, which is left for the time of the work (its
        server-side cursors need a transaction) and restored after."""
        autocommit = self.con.autocommit
        self.con.autocommit = False

        def finish(end):
            def run():
                try:
                    end()
                finally:
                    self.con.autocommit = autocommit
            return run

        return finish(self.con.commit), finish(self.con.rollback)

    def step(self, what):
        return _Step(self, what)


class _Step:
    """Turns a failure of the driver into DatabaseError naming the step."""

    def __init__(self, database, what):
        self.database = database
        self.what = what

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        if error is not None and isinstance(error, self.database.errors):
            raise DatabaseError(f"The database failed while {self.what}: "
                                f"{str(error).strip()}") from error
        return False


def quote_identifier(name):
    return '"' + name.replace('"', '""') + '"'


def next_name(prefix):
    """A name no other process picks at the same time (tables of the
    database are shared by every session): its suffix comes from the
    operating system's random source, which leaves the caller's random
    streams alone."""
    return f"{prefix}_{secrets.token_hex(6)}"


def _sqlalchemy_dbapi(con):
    """(DB-API connection, pooled connection to give back or None): the
    connection of a SQLAlchemy Connection (the caller's, with its
    transaction), or a new one from an Engine's pool."""
    pooled = None
    if hasattr(con, "raw_connection") and hasattr(con, "dialect"):
        fairy = pooled = con.raw_connection()
    else:
        fairy = getattr(con, "connection", None)
    raw = getattr(fairy, "dbapi_connection", None) or getattr(fairy, "connection", None)
    if raw is None:
        raise TypeError(f"con must be a connection or an Engine, not "
                        f"{type(con).__module__}.{type(con).__name__}.")
    return raw, pooled
