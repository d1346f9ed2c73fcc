"""Stratified group folds of a Dask DataFrame, the rows never leaving the
workers.

The workers count the rows of each group in each stratum (one GROUP BY per
stratification variable, all in one pass over the partitions); only these
counts come back to the client, where the engine places the groups; the fold
of every row is then a lazy map over the partitions, with the group -> fold
table shipped to the workers once. The client's memory grows with the number
of groups, never with the rows.

Importing quorvel does not import Dask: this module does, on first use.
"""
import threading

import numpy as np
import pandas as pd

from ._checks import check_column
from ._folds import placement_options
from ._labels import check_label_dtype, dense_ids
from ._nul_free import decoded, encoded, is_text_dtype
from ._sql_cells import VariableCells, place_variable_cells

__all__ = ["stratified_group_folds"]


def _dask():
    try:
        import dask
        import dask.dataframe as dd
    except ImportError as error:
        raise ImportError(
            "quorvel.dask needs Dask with its DataFrame part (Debian: python3-dask; "
            f"elsewhere: dask[dataframe]): {error}") from None
    return dask, dd


def stratified_group_folds(ddf, group, strata, n_splits=5, *, method="balance", refine=True,
                           size_tolerance=0.01, shuffle=False, random_state=None, breaks=4,
                           max_steps=None, max_table_bytes=None):
    """Stratified folds that keep every group whole, for a Dask DataFrame.

    The fold of every row of ``ddf``, as :func:`quorvel.stratified_group_folds`
    gives it on the same rows in memory, without bringing the rows to the
    client: the workers count the rows of each group in each stratum, the
    client places the groups from these counts alone, and the folds come
    back as a lazy Dask Series over the partitions of ``ddf``. The client's
    memory grows with the number of groups (times the strata), never with
    the rows.

    Whatever the partitioning of ``ddf`` and the number of workers, each row
    gets the fold that :func:`quorvel.stratified_group_folds` gives it with
    ``y=ddf[strata].compute()`` and ``groups=ddf[group].compute()``: one
    column of ``strata`` as a Series, several as a DataFrame (each a
    stratification variable balanced on its own, numeric columns with more
    than five distinct values cut into four bins at their quantiles, with a
    :class:`quorvel.StrataBinningWarning`, the quantiles of the rows computed
    from the counts).

    Parameters
    ----------
    ddf : dask.dataframe.DataFrame
        The rows.
    group : str
        The column of ``ddf`` that holds the group of each row (labels of any
        kind: numbers, strings, booleans, a categorical).
    strata : str or list of str
        The column that holds the stratum of each row, or several columns:
        several stratification variables, each balanced on its own (0/1
        columns of a multi-label outcome among them).
    n_splits : int, default=5
        The number of folds, at least 2 and at most the number of groups.
    method, refine, size_tolerance, shuffle, random_state, breaks, max_steps, max_table_bytes
        As in :func:`quorvel.stratified_group_folds`: a single column of
        fractional numbers is a continuous target, cut into ``breaks`` bins
        at its quantiles, as are numeric columns of several variables.

    Returns
    -------
    folds : dask.dataframe.Series of int32
        The fold of each row, from 0 to ``n_splits - 1``, named ``fold``,
        with the partitions and index of ``ddf`` (``ddf.assign(fold=folds)``
        adds it as a column). Computing it runs on the workers; the counts
        and the placement have run already when the call returns.

    Raises
    ------
    ValueError
        When a column is missing, a group or stratum is missing (NaN, None)
        in some rows, or ``n_splits`` is out of range.
    TypeError
        When ``ddf`` is not a Dask DataFrame, a parameter has the wrong type
        or the labels do not sort.

    Notes
    -----
    The counts are computed on the scheduler in use (a
    ``distributed.Client`` if one is active); a categorical column whose
    categories Dask does not know yet costs one more pass to learn them,
    since the categories order the labels. Strings that differ only after
    a NUL character are distinct labels, as in memory: the workers group
    the strings that hold one (or start with the character ``"\\x01"``)
    under keys free of NULs.

    Examples
    --------
    >>> import dask.dataframe as dd
    >>> import pandas as pd
    >>> from quorvel import stratified_group_folds as in_memory
    >>> from quorvel.dask import stratified_group_folds
    >>> rows = pd.DataFrame({"patient": [1, 1, 2, 2, 3, 4, 4, 5, 6, 6],
    ...                      "status": [0, 1, 0, 0, 1, 1, 1, 0, 0, 1]})
    >>> ddf = dd.from_pandas(rows, npartitions=3)
    >>> folds = stratified_group_folds(ddf, "patient", "status", n_splits=2)
    >>> folds.compute().tolist()
    [1, 1, 0, 0, 0, 0, 0, 1, 1, 1]
    >>> in_memory(rows["status"], rows["patient"], n_splits=2).tolist()
    [1, 1, 0, 0, 0, 0, 0, 1, 1, 1]
    """
    dask, dd = _dask()
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"ddf must be a Dask DataFrame, not {type(ddf).__name__}; for rows "
                        "in memory use quorvel.stratified_group_folds().")
    group = _column_name(ddf, group, "group")
    strata_names = _strata_names(ddf, strata)
    for name, parameter in [(group, "group")] + [(name, "strata") for name in strata_names]:
        check_label_dtype(ddf[name].dtype, f"column {name!r} ({parameter})")
    n_splits, method, refine, shuffle, bounds, size_tolerance = placement_options(
        n_splits, method, refine, shuffle, random_state, max_steps, max_table_bytes,
        size_tolerance)

    ddf = _known_categories(ddf, [group] + strata_names)
    counted = dask.compute(*[_cells_of(ddf, group, name) for name in strata_names])
    cells = [_Cells(c, group, name) for c, name in zip(counted, strata_names)]
    del counted
    # The groups of every variable's cells, numbered in the order of their
    # labels; each variable's levels hold every group once.
    levels = [decoded(c.group_levels) for c in cells]
    groups = dense_ids(levels[0] if len(levels) == 1 else
                       pd.concat([pd.Series(level) for level in levels], ignore_index=True),
                       f"column {group!r} (group)")
    ends = np.cumsum([0] + [len(level) for level in levels])
    variables = [VariableCells(name, groups.ids[ends[j]:ends[j + 1]][c.group_codes],
                               c.stratum_codes, decoded(c.stratum_levels), c.count)
                 for j, (name, c) in enumerate(zip(strata_names, cells))]
    fold = place_variable_cells(variables, groups.n, n_splits, method, refine, shuffle,
                                random_state, bounds, breaks, size_tolerance)
    # The lookup holds the labels as counted: a row's label is encoded on
    # its worker as it was for the counts.
    lookup = _FoldLookup(cells[0].group_levels, fold[groups.ids[:ends[1]]])
    return ddf[group].map_partitions(_FoldLookup.folds_of, dask.delayed(lookup, pure=True),
                                     meta=pd.Series([], dtype=np.int32, name="fold"))


class _Cells:
    """The cells of one variable as the workers counted them, kept as the
    codes and levels of their index (each label once, however many cells
    share it); missing labels refused, naming the column and the rows."""

    def __init__(self, counts, group, stratum):
        index = counts.index.remove_unused_levels()
        self.count = counts.to_numpy(dtype=np.float64)
        for level, name, parameter in ((0, group, "group"), (1, stratum, "strata")):
            # pandas keeps a missing key as a level of its own, or as code -1.
            codes = index.codes[level]
            missing = (codes < 0) | np.isin(codes, np.flatnonzero(pd.isna(index.levels[level])))
            if missing.any():
                rows = int(self.count[missing].sum())
                raise ValueError(f"Column {name!r} ({parameter}) is missing in {rows} "
                                 f"{'row' if rows == 1 else 'rows'} of ddf; filter or recode "
                                 "these rows first.")
        self.group_levels, self.stratum_levels = index.levels
        self.group_codes, self.stratum_codes = index.codes


class _FoldLookup:
    """The fold of each group label, sent to each worker once: the index of
    labels keeps its hash table between the partitions a worker maps.
    pandas builds that table on first use, unguarded: the first use is
    locked, so that threads of one worker never see it half made."""

    def __init__(self, labels, fold):
        self.__setstate__((labels, fold))

    def __getstate__(self):
        return self.labels, self.fold

    def __setstate__(self, state):
        self.labels, self.fold = state
        self._lock = threading.Lock()
        self._ready = False

    def positions(self, labels):
        if not self._ready:
            with self._lock:
                if not self._ready:
                    self.labels.get_indexer(self.labels[:1])
                    self._ready = True
        return self.labels.get_indexer(labels)

    @staticmethod
    def folds_of(labels, lookup):
        position = lookup.positions(encoded(labels) if is_text_dtype(labels.dtype) else labels)
        if len(position) and position.min() < 0:
            raise ValueError("Some rows hold a group that was not counted: the rows of ddf "
                             "changed after the folds were made; make the folds again.")
        return pd.Series(lookup.fold[position], index=labels.index, name="fold")


def _column_name(ddf, name, parameter):
    return check_column(ddf.columns, name, parameter, "ddf")


def _strata_names(ddf, strata):
    names = [strata] if isinstance(strata, str) or np.isscalar(strata) else list(strata)
    if not names:
        raise ValueError("strata must name at least one column of ddf.")
    names = [_column_name(ddf, name, "strata") for name in names]
    seen = set()
    for name in names:
        if name in seen:
            raise ValueError(f"strata names column {name!r} twice.")
        seen.add(name)
    return names


def _known_categories(ddf, columns):
    unknown = [c for c in dict.fromkeys(columns)
               if isinstance(ddf[c].dtype, pd.CategoricalDtype) and not ddf[c].cat.known]
    return ddf.categorize(columns=unknown) if unknown else ddf


def _cells_of(ddf, group, stratum):
    """The rows of each (group, stratum), counted on the workers; missing
    labels are counted as labels of their own, to be refused by name.
    Strings are grouped as NUL-free keys (decoded on the client), which
    pandas does not cut short at a NUL."""
    pair = _nul_free(ddf[group]).to_frame(name="group")
    pair = pair.assign(stratum=_nul_free(ddf[stratum]))
    return pair.groupby(["group", "stratum"], dropna=False, observed=True).size()


def _nul_free(column):
    if not is_text_dtype(column.dtype):
        return column
    return column.map_partitions(encoded, meta=(column.name, column.dtype))
