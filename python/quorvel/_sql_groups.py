"""The counts a database returns, read into arrays, and the groups it
numbered: which label stands for each group of the database, and the order
in which the engine sees them."""
import datetime
import decimal
import uuid

import numpy as np
import pandas as pd

from ._labels import dense_ids
from ._sql_database import DatabaseError

LABEL_TYPES = (type(None), str, bytes, bool, int, float, np.generic, datetime.date, datetime.time,
               datetime.timedelta)


class DatabaseGroups:
    """The groups the database counted, numbered gid = 1, 2, ... by it, and
    their order for the engine: by Python's order of their labels, which is
    the order of the rows' labels in memory. Where the database holds two
    labels as one group (a case-insensitive collation), the smallest label
    stands for it; where Python reads two of its groups as one value, the
    database's numbers break the tie."""

    def __init__(self, labels, gid, described):
        r = dense_ids(labels, described).ids
        n = int(gid.max())
        by_number = np.lexsort((r, gid))
        first = by_number[np.r_[True, gid[by_number][1:] != gid[by_number][:-1]]]
        if len(first) != n:
            raise DatabaseError("The database numbered its groups with gaps; DENSE_RANK() "
                                "should number them 1, 2, ... without any.")
        representative = r[first]
        self.n = n
        self.engine = np.empty(n, dtype=np.int32)
        self.engine[np.lexsort((np.arange(n), representative))] = np.arange(n, dtype=np.int32)
        self.label = np.asarray(labels)[first]
        self.merged = len(np.unique(representative)) < n
        self.split = bool(np.any(r != representative[gid - 1]))

    def problem(self):
        if self.merged:
            return ("Python reads some of its groups, which the database tells apart, as "
                    "one value (numbers beyond the precision of floats, say)")
        return ("the database counts values as one group that Python tells apart (as a "
                "case-insensitive collation does with 'a' and 'A')")


def read_cells(db, query, group, stratum, described):
    """The cells of a query as arrays: group and stratum labels as Python
    reads them, n (float) and gid; NULL and NaN refused by name."""
    parts = {"group": [], "stratum": [], "n": [], "gid": []}
    kinds = {"group": set(), "stratum": set()}
    # One object per distinct string: the driver makes a new one per cell.
    distinct = {"group": {}, "stratum": {}}
    with db.step("counting the rows of each group and stratum"):
        for rows in db.chunks(query):
            g, s, n, i = zip(*rows)
            for column, values in (("group", g), ("stratum", s)):
                array, seen = _labels(values, distinct[column])
                parts[column].append(array)
                kinds[column] |= seen
            parts["n"].append(np.array(n, dtype=np.float64))
            parts["gid"].append(np.array(i, dtype=np.int64))
    cells = {key: (np.concatenate(value) if value else np.array([], dtype=object))
             for key, value in parts.items()}
    for column, name, parameter in (("group", group, "group"), ("stratum", stratum, "strata")):
        values = cells[column]
        null = _is_null(values)
        for what, missing in (("NULL", null), ("NaN (not a number)", pd.isna(values) & ~null)):
            if missing.any():
                count = int(cells["n"][missing].sum())
                raise ValueError(f"Column {name!r} ({parameter}) is {what} in {count} "
                                 f"{'row' if count == 1 else 'rows'} of table {described}; "
                                 "labels must be values: filter or recode these rows first.")
        for kind in kinds[column]:
            if not issubclass(kind, LABEL_TYPES):
                raise TypeError(f"Column {name!r} ({parameter}) of table {described} holds "
                                f"values of type {kind.__name__}, which can't be labels; "
                                "cast the column to text in a view first.")
        if values.dtype == object and kinds[column] != {str}:
            # One type where the values have one: numbers as int64 or
            # float64, so that numeric strata can be binned.
            values = pd.Series(values, dtype=object).infer_objects().to_numpy()
        cells[column] = values
    return cells


def _labels(values, distinct):
    """(array, the types of the values as read): values as Python holds
    labels: numbers of the database's decimal type as floats (as R reads
    them), UUIDs and arrays as text (arrays as PostgreSQL writes them),
    binary strings as bytes. Labels only order the groups for the
    placement: the database's own values are written back."""
    kinds = set(map(type, values))
    if kinds == {int}:
        try:
            return np.array(values, dtype=np.int64), kinds
        except OverflowError:
            pass
    elif kinds == {float} or kinds == {bool}:
        return np.array(values), kinds
    elif kinds == {str}:
        out = np.empty(len(values), dtype=object)
        out[:] = [distinct.setdefault(v, v) for v in values]
        return out, kinds
    out = np.empty(len(values), dtype=object)
    for i, v in enumerate(values):
        if isinstance(v, decimal.Decimal):
            v = float(v)
        elif isinstance(v, uuid.UUID):
            v = str(v)
        elif isinstance(v, memoryview):
            v = v.tobytes()
        elif isinstance(v, list):
            v = _array_text(v)
        out[i] = v
    return out, {type(v) for v in out}


def _array_text(values):
    return "{" + ",".join("NULL" if v is None else _array_text(v) if isinstance(v, list)
                          else str(v) for v in values) + "}"


def _is_null(values):
    if values.dtype != object:
        return np.zeros(len(values), dtype=bool)
    return np.equal(values, None)


def check_same_groups(cells, first, described):
    """Every variable counts the same rows: a mismatch means that the rows
    changed between the queries."""
    def totals(c):
        return np.bincount(c["gid"] - 1, weights=c["n"])
    if cells["gid"].max() != first["gid"].max() or not np.array_equal(totals(cells),
                                                                     totals(first)):
        raise DatabaseError(f"The rows of table {described} changed while they were counted "
                            "(the stratification variables count different groups or rows); "
                            "run the call again on rows that stay put.")
