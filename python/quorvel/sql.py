"""Stratified group folds of a table in a SQL database, the rows never
leaving it.

The database counts the rows of each group in each stratum, one GROUP BY per
stratification variable, and numbers the groups itself (DENSE_RANK), so that
its own equality, its collation included, decides which rows form one group.
Only these counts reach Python, where the engine places the groups; the
group -> fold table is then made inside the database from the counted
groups, ready to be joined to the rows there.
"""
import numpy as np
import pandas as pd

from ._checks import check_flag
from ._folds import placement_options
from ._labels import factorize
from ._sql_cells import VariableCells, place_variable_cells
from ._sql_database import Database, DatabaseError, next_name
from ._sql_groups import DatabaseGroups, check_same_groups, read_cells

__all__ = ["DatabaseError", "stratified_group_folds_db"]


def stratified_group_folds_db(con, table, group, strata, n_splits=5, *, name=None,
                              method="balance", refine=True, size_tolerance=0.01, shuffle=False,
                              random_state=None, breaks=4, max_steps=None, max_table_bytes=None,
                              collect=False, index=None, temporary=True):
    """Stratified folds that keep every group whole, for a table in SQLite or
    PostgreSQL.

    The database counts the rows of each group in each stratum (one
    ``GROUP BY`` per stratification variable); only these counts reach
    Python, where the groups are placed; the group -> fold table is made in
    the same database, ready to be joined to the rows there. The rows never
    leave the database.

    Wherever Python and the database tell the same groups apart, each group
    gets the fold that :func:`quorvel.stratified_group_folds` gives it on the
    rows read into memory (one ``strata`` column as a Series, several as a
    DataFrame), and the fold the R package's ``stratified_group_folds_db()``
    gives it, minus one.

    Which rows form one group is the database's decision, made by its own
    ``GROUP BY`` and ``DENSE_RANK()``: under a case-insensitive collation
    (SQLite's ``COLLATE NOCASE``, a non-deterministic ICU collation in
    PostgreSQL) ``'a'`` and ``'A'`` are one group. The table written is made
    in the database from the counted groups: its group column has the type
    of the table's column (and, in PostgreSQL, its collation), so that the
    join back gives every row exactly one fold. (SQLite drops the collation
    from a table made by a query and compares with the collation of the left
    operand: keep the rows on the left of the join.)

    **Unlike R, and like the rest of this package, folds count from 0.**

    All writing happens in one unit: inside a transaction of the caller, a
    savepoint, so that a failure undoes only this call's work and the
    caller's transaction goes on; outside one, a transaction of its own. A
    SQLAlchemy transaction begun with ``begin()`` is the caller's even
    before its first statement. A failure leaves nothing behind. The counts
    and the fold of each group pass through two temporary tables, dropped
    again before the call returns.

    Parameters
    ----------
    con : DB-API connection or SQLAlchemy Connection or Engine
        A connection to SQLite (:mod:`sqlite3`) or PostgreSQL (psycopg2),
        bare or held by SQLAlchemy. An Engine lends a connection from its
        pool for the call only, so with an Engine the result must be a
        table of the database (``temporary=False``) or a data frame
        (``collect=True``).
    table : str or tuple of (str, str)
        The table (or view) of the rows: its name, or (schema, name). Names
        are quoted, so they are taken exactly as given.
    group : str
        The column that holds the group of each row.
    strata : str or list of str
        The column that holds the stratum of each row, or several columns:
        several stratification variables, each balanced on its own (numeric
        columns with more than five distinct values cut into four bins at
        the quantiles of the rows, with a :class:`quorvel.StrataBinningWarning`,
        as in memory).
    n_splits : int, default=5
        The number of folds, at least 2 and at most the number of groups.
    name : str, optional
        The name of the result table, which must not exist yet (in SQLite
        compared without regard to the case of ASCII letters; in PostgreSQL
        within its limit of 63 bytes, and no type, such as an enum or a
        domain, of that name in the schema the table goes to). By default a
        new name starting with ``quorvel_folds_`` and ending in random
        characters, so that concurrent calls choose different names.
    method, refine, size_tolerance, shuffle, random_state, breaks, max_steps, max_table_bytes
        As in :func:`quorvel.stratified_group_folds`: a single column of
        fractional numbers is a continuous target, cut into ``breaks`` bins
        at its quantiles, as are numeric columns of several variables, as
        R's database entry bins them.
    collect : bool, default=False
        Return the group -> fold table as a pandas DataFrame instead of
        writing it. Refused where the counts show that Python's labels and
        the database's groups differ (a case-insensitive collation, say):
        such a table could not be matched to the rows by label.
    index : bool, optional
        Whether the result table gets an index on its group column; by
        default it does (a hash index in PostgreSQL, which takes labels of
        any length).
    temporary : bool, default=True
        Make the result a temporary table, which lasts as long as the
        connection; ``False`` makes a table of the database.

    Returns
    -------
    str or DataFrame
        The name of the result table, which has one row per group: the group
        column (under its name in ``table``, with its values and type) and
        ``fold``, an integer from 0 to ``n_splits - 1``. With
        ``collect=True``, that table as a DataFrame in the order of the
        group labels.

    Raises
    ------
    ValueError
        When a column or the table is missing, a group or stratum is NULL
        or NaN in some rows, the result table exists already, or
        ``n_splits`` is out of range; nothing is written.
    TypeError
        When a parameter has the wrong type, or a column holds values that
        are no labels or do not sort (a SQLite column of numbers and text).
    quorvel.sql.DatabaseError
        When the database fails; the message names the step.

    Examples
    --------
    >>> import sqlite3
    >>> from quorvel.sql import stratified_group_folds_db
    >>> con = sqlite3.connect(":memory:")
    >>> _ = con.execute("CREATE TABLE visits (patient TEXT, status INTEGER)")
    >>> _ = con.executemany("INSERT INTO visits VALUES (?, ?)",
    ...                     [("ann", 1), ("ann", 0), ("bob", 0), ("cy", 1),
    ...                      ("dee", 0), ("dee", 1), ("eve", 0), ("fay", 1)])
    >>> folds = stratified_group_folds_db(con, "visits", "patient", "status",
    ...                                   n_splits=2, name="visit_folds")
    >>> folds
    'visit_folds'
    >>> import pandas as pd
    >>> pd.read_sql_query('''SELECT f.fold, v.status, COUNT(*) AS n FROM visits AS v
    ...                      JOIN visit_folds AS f ON v.patient = f.patient
    ...                      GROUP BY f.fold, v.status''', con)
       fold  status  n
    0     0       0  2
    1     0       1  2
    2     1       0  2
    3     1       1  2
    >>> stratified_group_folds_db(con, "visits", "patient", "status", n_splits=2,
    ...                           collect=True)
      patient  fold
    0     ann     0
    1     bob     0
    2      cy     0
    3     dee     1
    4     eve     1
    5     fay     1
    """
    table = _check_table(table)
    group = _check_name(group, "group")
    strata = _check_strata(strata)
    if group == "fold":
        raise ValueError("group can't be a column called 'fold': the result has a column "
                         "'fold' beside it; rename the column in a view first.")
    n_splits, method, refine, shuffle, bounds, size_tolerance = placement_options(
        n_splits, method, refine, shuffle, random_state, max_steps, max_table_bytes,
        size_tolerance)
    if name is not None:
        name = _check_name(name, "name")
    collect = check_flag(collect, "collect")
    index = True if index is None else check_flag(index, "index")
    temporary = check_flag(temporary, "temporary")
    options = dict(n_splits=n_splits, method=method, refine=refine, shuffle=shuffle,
                   random_state=random_state, bounds=bounds, breaks=breaks,
                   size_tolerance=size_tolerance)

    db = Database(con)
    try:
        if db.engine and temporary and not collect:
            raise ValueError("temporary=True needs a connection that stays open, but con is "
                             "an Engine, which lends one for this call only: pass a "
                             "Connection, or temporary=False for a table of the database.")
        with db.step("starting to write"):
            commit, rollback = db.open_unit()
        done = False
        try:
            work = _FoldTable(db, table, group, strata, options)
            result = work.collect() if collect else work.write(name, index, temporary)
            with db.step("finishing the write"):
                commit()
            done = True
        finally:
            if not done:
                try:
                    rollback()
                except db.errors:
                    pass  # the error that got here says more
        return result
    finally:
        db.close()


class _FoldTable:
    """The steps of one call, inside its unit of work."""

    def __init__(self, db, table, group, strata, options):
        self.db = db
        self.table = table
        self.group = group
        self.strata = strata
        self.options = options
        self.described = _describe(table)
        self.source = ".".join(db.quote(part) for part in table)
        self._check_columns()

    def _check_columns(self):
        db = self.db
        schema, relation = self.table if len(self.table) == 2 else (None, self.table[0])
        with db.step("looking up the table"):
            exists = db.relation_exists(relation, schema)
        if not exists:
            raise ValueError(f"table={self.described} is not a table or view of the "
                             "database.")
        with db.step("reading the columns of the table"):
            cursor = db.execute(f"SELECT * FROM {self.source} WHERE 1 = 0")
            columns = [d[0] for d in cursor.description]
            cursor.close()
        for parameter, names in (("group", [self.group]), ("strata", self.strata)):
            for column in names:
                if column not in columns:
                    raise ValueError(f"{parameter}={column!r} is not a column of table "
                                     f"{self.described}; its columns are "
                                     f"{', '.join(map(repr, columns))}.")

    def cells_query(self, stratum):
        """The rows of each (group, stratum), and the database's dense
        number of each group, in the group column's own order."""
        db = self.db
        return (f'SELECT "group", "stratum", "n", DENSE_RANK() OVER (ORDER BY "group") AS "gid" '
                f'FROM (SELECT {db.quote(self.group)} AS "group", '
                f'{db.quote(stratum)} AS "stratum", COUNT(*) AS "n" FROM {self.source} '
                f'GROUP BY {db.quote(self.group)}, {db.quote(stratum)}) AS "quorvel_counts"')

    def placed(self, first_cells=None):
        """Counts every variable and places the groups: (fold by gid,
        the groups as DatabaseGroups)."""
        cells = []
        for j, stratum in enumerate(self.strata):
            query = self.cells_query(stratum) if j or first_cells is None else (
                f'SELECT "group", "stratum", "n", "gid" FROM {self.db.quote(first_cells)}')
            cells.append(read_cells(self.db, query, self.group, stratum, self.described))
        if len(cells[0]["n"]) == 0:
            raise ValueError(f"table={self.described} must have at least one row.")
        groups = DatabaseGroups(cells[0]["group"], cells[0]["gid"],
                                f"column {self.group!r} (group) of table {self.described}")
        for c in cells[1:]:
            check_same_groups(c, cells[0], self.described)
        variables = [VariableCells(stratum, groups.engine[c["gid"] - 1],
                                   *factorize(c["stratum"]), c["n"])
                     for stratum, c in zip(self.strata, cells)]
        o = self.options
        engine_fold = place_variable_cells(variables, groups.n, o["n_splits"], o["method"],
                                           o["refine"], o["shuffle"], o["random_state"],
                                           o["bounds"], o["breaks"], o["size_tolerance"])
        return engine_fold[groups.engine], groups

    def collect(self):
        fold, groups = self.placed()
        if groups.merged or groups.split:
            raise ValueError(
                f"collect=True can't give a table that matches the rows of table "
                f"{self.described} by column {self.group!r}: {groups.problem()}. Leave "
                "collect False to get the table in the database, joined by the database's "
                "own equality.")
        by_label = np.argsort(groups.engine, kind="stable")
        return pd.DataFrame({self.group: groups.label[by_label], "fold": fold[by_label]})

    def write(self, name, index, temporary):
        db = self.db
        _check_can_write(db, temporary)
        name = _result_name(db, name, temporary)
        if index and db.dialect == "postgresql":
            _check_index_support(db, self.source, self.group)
        cells = db.unused_name("quorvel_cells")
        with db.step("counting the rows of each group and stratum"):
            db.run(f"CREATE TEMPORARY TABLE {db.quote(cells)} AS "
                   f"{self.cells_query(self.strata[0])}")
        fold, groups = self.placed(first_cells=cells)
        ids = db.unused_name("quorvel_ids")
        with db.step("writing the fold of each group"):
            db.run(f"CREATE TEMPORARY TABLE {db.quote(ids)} {_ids_columns(db)}")
            db.append_integers(ids, ("gid", "fold"), (np.arange(1, groups.n + 1), fold))
        with db.step("making the result table"):
            try:
                db.run(f'CREATE {"TEMPORARY " if temporary else ""}TABLE {db.quote(name)} AS '
                       f"{_result_query(db, cells, ids, self.group)}")
            except db.errors as error:
                if db.duplicate_name(error):
                    raise ValueError(_exists_already(name)) from error
                raise
        if index:
            with db.step(_INDEX_STEP):
                _create_group_index(db, name, self.group)
        with db.step("dropping the intermediate tables"):
            db.run(f"DROP TABLE {db.quote(ids)}")
            db.run(f"DROP TABLE {db.quote(cells)}")
        return name


_INDEX_STEP = ("indexing the group column of the result table (index=False writes it "
               "without an index)")


def _ids_columns(db):
    """The columns of the table of each group's fold. In SQLite gid is the
    rowid: the join of _result_query() then scans the cells once and finds
    each fold by rowid; without an index on it SQLite builds an automatic
    index over the cells on "first", which every group searches through
    all the groups."""
    key = " PRIMARY KEY" if db.dialect == "sqlite" else ""
    return f'("gid" INTEGER{key}, "fold" INTEGER)'


def _result_query(db, cells, ids, group):
    """One row per database group: the group's value from one of its cells
    (the one of the first stratum), which the database counts as the group,
    with its type and collation, and its fold."""
    return (f'SELECT "c"."group" AS {db.quote(group)}, "i"."fold" AS "fold" '
            f'FROM (SELECT "group", "gid", ROW_NUMBER() OVER '
            f'(PARTITION BY "gid" ORDER BY "stratum") AS "first" '
            f'FROM {db.quote(cells)}) AS "c" '
            f'INNER JOIN {db.quote(ids)} AS "i" ON "c"."gid" = "i"."gid" '
            f'WHERE "c"."first" = 1')


def _check_can_write(db, temporary):
    """What would fail the write after the counting (PostgreSQL): a
    read-only session, a missing right to make temporary tables (the
    intermediate tables are temporary whatever the result is) and, for a
    table of the database, no schema to make it in or no right to."""
    if db.dialect != "postgresql":
        return
    with db.step("checking the session's rights"):
        read_only, may, schema, create = db.rows(
            "SELECT current_setting('transaction_read_only'), "
            "has_database_privilege(current_database(), 'TEMPORARY'), current_schema(), "
            "has_schema_privilege(current_schema(), 'CREATE')")[0]
    if read_only == "on":
        problem = "the session is read-only (transaction_read_only is on)"
    elif not may:
        problem = "the user may not create temporary tables here"
    elif not temporary and schema is None:
        problem = "no schema of the search_path exists to make the table in"
    elif not temporary and not create:
        problem = f"the user may not create tables in schema {schema!r}"
    else:
        return
    raise DatabaseError(f"The folds can't be written into the database: {problem}. "
                        "collect=True returns them as a DataFrame instead.")


def _result_name(db, name, temporary):
    """A new name by default; a given one must be new and within the
    database's limit on names."""
    with db.step("checking the name of the result table"):
        if name is None:
            return db.unused_name("quorvel_folds", temporary)
        limit = db.identifier_limit()
        taken = db.name_taken(name, temporary)
    if limit is not None and len(name.encode("utf-8")) > limit:
        raise ValueError(f"name must be at most {limit} bytes long on this PostgreSQL "
                         f"server, which cuts longer names short; {name!r} has "
                         f"{len(name.encode('utf-8'))}.")
    if taken:
        raise ValueError(_exists_already(name))
    return name


def _exists_already(name):
    return f"name must be the name of a new table; {name!r} exists already."


def _check_index_support(db, source, group):
    """A group column whose type has no hash index (money, say) would fail
    the index after all the work: the index is tried first on an empty
    table of that column, inside a savepoint that undoes the trial."""
    point = db.quote(next_name("quorvel_trial"))
    probe = db.quote(db.unused_name("quorvel_trial"))
    with db.step("checking the group column"):
        db.run(f"SAVEPOINT {point}")
    failure = None
    try:
        with db.step("checking the group column"):
            db.run(f"CREATE TEMPORARY TABLE {probe} AS "
                   f"SELECT {db.quote(group)} FROM {source} WHERE 1 = 0")
        try:
            db.run(f"CREATE INDEX ON {probe} USING hash ({db.quote(group)})")
        except db.errors as error:
            failure = error
    finally:
        with db.step("checking the group column"):
            db.run(f"ROLLBACK TO SAVEPOINT {point}")
            db.run(f"RELEASE SAVEPOINT {point}")
    if failure is not None:
        raise DatabaseError(f"The database can't index the group column {group!r} "
                            "(index=False writes the result table without an index): "
                            f"{str(failure).strip()}") from failure


def _create_group_index(db, table, column):
    """PostgreSQL names the index itself (a name of ours could collide or be
    cut short) and takes a hash index, which has no limit on a label's
    length; SQLite needs a name: an unused one."""
    if db.dialect == "postgresql":
        db.run(f"CREATE INDEX ON {db.quote(table)} USING hash ({db.quote(column)})")
    else:
        index = db.unused_name("quorvel_index")
        db.run(f"CREATE INDEX {db.quote(index)} ON {db.quote(table)} ({db.quote(column)})")


def _check_name(value, parameter):
    if not isinstance(value, str):
        raise TypeError(f"{parameter} must be a name (a string), not {type(value).__name__}.")
    if not value or "\0" in value:
        raise ValueError(f"{parameter} must be a name of at least one character and no NUL, "
                         f"not {value!r}.")
    return value


def _check_table(table):
    parts = (table,) if isinstance(table, str) else table
    if not isinstance(parts, tuple) or len(parts) not in (1, 2):
        raise TypeError(f"table must be a name (a string) or a tuple (schema, name), not "
                        f"{type(table).__name__}.")
    return tuple(_check_name(part, "table") for part in parts)


def _check_strata(strata):
    names = [strata] if isinstance(strata, str) else strata
    if not isinstance(names, (list, tuple)) or not names:
        raise TypeError("strata must be a column name or a list of at least one.")
    names = [_check_name(name, "strata") for name in names]
    for j, name in enumerate(names):
        if name in names[:j]:
            raise ValueError(f"strata names column {name!r} twice.")
    return names


def _describe(table):
    return repr(table[0]) if len(table) == 1 else repr(".".join(table))
