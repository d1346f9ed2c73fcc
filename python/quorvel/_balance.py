"""How evenly the strata are spread over the folds: the report of the R
package's fold_balance(), with pandas tables."""
import numpy as np
import pandas as pd

from . import _engine
from ._bounds import DEFAULT_MAX_TABLE_BYTES, TooCostlyError, check_bound, format_count
from ._labels import Labels, dense_ids
from ._variables import strata_variables


def label_text(value):
    """A label as text, numbers as R writes them: 0 rather than 0.0, 15
    significant digits."""
    if isinstance(value, (float, np.floating)):
        return str(int(value)) if float(value).is_integer() else f"{value:.15g}"
    return str(value)


def _balance_figures(tables, sizes):
    """The engine's figures of the variables' count tables (folds by strata):
    (stratum_sd per variable, criterion per variable, criterion, floor per
    variable, floor). With `sizes` (the sides' observations) each share is
    measured against the side's share of all observations."""
    first = np.concatenate([[0], np.cumsum([table.shape[1] for table in tables])])
    counts = np.concatenate([table.T for table in tables]).astype(np.float64)
    stratum_sd, criteria, criterion, floors, floor = _engine.fold_balance_figures(
        counts, first.tolist(), None if sizes is None else np.asarray(sizes, np.float64))
    return (np.split(stratum_sd, first[1:-1]), criteria, criterion, floors, floor)


class VariableBalance:
    """The balance of one stratification variable over the folds.

    Attributes
    ----------
    counts : DataFrame
        Observations per fold (rows) and stratum (columns).
    shares : DataFrame
        Each stratum's share of its total per fold; every column sums to 1.
    stratum_sd : Series
        The standard deviation across folds of each stratum's shares (for
        the sides of a split: of each share minus the side's share of all
        observations).
    criterion : float
        The mean of ``stratum_sd``: 0 when every fold holds the same share of
        every stratum; smaller is better.
    floor : float
        The lowest criterion whole counts allow: every stratum split over
        the folds in counts that differ by at most one (for the sides of a
        split: in the sides' proportions).
    """

    def __init__(self, counts, stratum_sd, criterion, floor):
        self.counts = counts
        self.shares = counts / counts.to_numpy().sum(axis=0)
        self.stratum_sd = pd.Series(stratum_sd, index=counts.columns, name="sd")
        self.criterion = float(criterion)
        self.floor = float(floor)


class FoldBalance:
    """How evenly the strata are spread over the folds; see :func:`fold_balance`.

    Attributes
    ----------
    per_fold : DataFrame
        One row per fold: ``fold``, ``observations``, ``groups`` (missing
        without groups) and the share of each stratum.
    counts, shares, stratum_sd
        The tables of the variable; with several variables, those of every
        variable side by side, their strata named ``variable=stratum``.
    criterion : float
        The mean over strata of the standard deviation, across folds, of the
        stratum's shares; with several variables, the mean of the variables'
        criteria (each variable weighs the same).
    floor : float
        The lowest criterion whole counts allow (likewise averaged).
    target : Series or None
        For the sides of a split, each side's share of the observations, the
        share each stratum's share is measured against; None for folds,
        whose even share is 1 / k.
    size_range : tuple of int
        The smallest and largest fold size.
    size_spread : float
        Their difference relative to the mean fold size.
    variables : dict of str to VariableBalance
        The report of each stratification variable.
    """

    def __init__(self, variables, criterion, floor, fold_sizes, groups_per_fold, n_groups,
                 sides=False):
        self.variables = variables
        first = next(iter(variables.values()))
        if len(variables) == 1:
            self.counts, self.shares = first.counts, first.shares
            self.stratum_sd = first.stratum_sd
        else:
            # All variables' strata side by side, named variable=stratum (as R
            # names them).
            def joined(table):
                return pd.concat([getattr(v, table).rename(
                    columns=lambda stratum, name=name: f"{name}={label_text(stratum)}")
                    for name, v in variables.items()], axis=1)
            self.counts, self.shares = joined("counts"), joined("shares")
            self.stratum_sd = pd.concat([v.stratum_sd.rename(
                index=lambda stratum, name=name: f"{name}={label_text(stratum)}")
                for name, v in variables.items()])
        self.criterion = float(criterion)
        self.floor = float(floor)
        sizes = np.asarray(fold_sizes)
        self.size_range = (int(sizes.min()), int(sizes.max()))
        self.size_spread = float((sizes.max() - sizes.min()) / sizes.mean())
        self.n_groups = n_groups
        self.target = (pd.Series(sizes / sizes.sum(), index=first.counts.index, name="target")
                       if sides else None)
        per_fold = pd.DataFrame({
            "fold": first.counts.index.to_numpy(),
            "observations": sizes,
            "groups": (groups_per_fold if groups_per_fold is not None
                       else pd.array([pd.NA] * len(sizes), dtype="Int64")),
        })
        shares = self.shares.reset_index(drop=True)
        shares.columns = [str(column) for column in shares.columns]
        self.per_fold = pd.concat([per_fold, shares], axis=1)

    def __repr__(self):
        from ._balance_print import balance_text
        return balance_text(self)

    def plot(self, ax=None, variables=None):
        """Each fold's share of each stratum minus the even share, one panel
        per variable; see :func:`quorvel.fold_balance`.

        In each panel a bar per stratum and fold shows, in percentage points,
        the fold's share of the stratum minus the even share (1 / k; for the
        sides of a split, the side's share of all observations): a perfectly
        even split draws no bars. The grey box behind each bar is the range
        whole counts allow, so a bar that ends inside its box is as even as
        whole counts can be. The criterion and the floor head each panel;
        the panels wrap in a grid of up to three columns, each legend to the
        right of its panel.

        Parameters
        ----------
        ax : matplotlib Axes or array of Axes, optional
            Where to draw, one Axes per variable shown; a new figure when None.
        variables : list of str, optional
            The variables to draw; all by default.

        Returns
        -------
        axes : list of matplotlib Axes
        """
        from ._balance_plot import plot_balance
        return plot_balance(self, ax, variables)


def _fold_codes(folds):
    """Fold ids from 0 (empty folds below the largest id count too), or a
    pandas categorical whose categories are the folds."""
    if isinstance(getattr(folds, "dtype", None), pd.CategoricalDtype):
        categorical = pd.Categorical(folds)
        if (categorical.codes < 0).any():
            raise ValueError("folds must not contain missing values; element "
                             f"{np.flatnonzero(categorical.codes < 0)[0]} is missing.")
        return categorical.codes.astype(np.intp), list(categorical.categories)
    array = np.asarray(folds)
    if array.ndim != 1 or len(array) == 0:
        raise ValueError("folds must be a non-empty 1-D array of fold ids, or a (train, "
                         "test) pair of index arrays.")
    if array.dtype.kind not in "iuf":
        raise TypeError(f"folds must hold whole numbers from 0, not {array.dtype} values.")
    bad = np.flatnonzero(~np.isfinite(array) | (array < 0) | (array != np.round(array)))
    if len(bad):
        raise ValueError(f"folds must hold whole numbers from 0; element {bad[0]} is "
                         f"{array[bad[0]]}.")
    # Checked before the ids become machine integers, which ids of 2**63 and
    # beyond (or 1e20 as a float) would wrap.
    n, smallest, largest = len(array), array.min(), array.max()
    limit = n + len(np.unique(array))
    if largest >= limit:
        first = np.flatnonzero(array >= limit)[0]
        raise ValueError(f"folds may leave at most as many folds empty as there are "
                         f"observations ({n}), so fold ids can be at most {limit - 1}; "
                         f"element {first} is {array[first]}.")
    if smallest > 0:
        raise ValueError(
            f"folds must count from 0, but no sample is in fold 0: the ids run from "
            f"{int(smallest)} to {int(largest)}. Ids from 1, as the R package numbers "
            f"folds, are the likely cause: pass folds - 1. (An empty fold 0 can be "
            f"given as a pandas Categorical whose categories are the folds.)")
    codes = array.astype(np.intp)
    return codes, list(range(int(largest) + 1))


def _split_sides(folds):
    """A (train, test) pair of index arrays: the rows in either side and
    their side (0 train, 1 test); None for anything else."""
    if not isinstance(folds, (tuple, list)) or len(folds) != 2:
        return None
    if not all(np.ndim(side) == 1 and not isinstance(side, (str, bytes))
               for side in folds):
        return None
    train, test = (np.asarray(side) for side in folds)
    for name, side in (("train", train), ("test", test)):
        if len(side) == 0:
            raise ValueError(f"folds as a (train, test) pair must have a non-empty {name} "
                             "side.")
        if side.dtype.kind not in "iu":
            raise TypeError(f"folds as a (train, test) pair must hold row indices (integers "
                            f"from 0) on each side; the {name} side holds {side.dtype} "
                            "values.")
        negative = np.flatnonzero(side < 0)
        if len(negative):
            # Counting from the end, as numpy indexes, would read rows that
            # the split never named: the indices a splitter yields are >= 0.
            raise ValueError(f"folds as a (train, test) pair must hold row indices from 0; "
                             f"element {negative[0]} of the {name} side is "
                             f"{side[negative[0]]}.")
    rows = np.concatenate([train, test])
    if len(np.unique(rows)) != len(rows):
        raise ValueError("folds as a (train, test) pair must not share rows between the "
                         "sides, nor repeat one within a side.")
    side = np.repeat(np.array([0, 1], dtype=np.intp), [len(train), len(test)])
    return rows, side


def _rows_of(labels, rows, name):
    """The labels of the given rows, their ids made dense again (a leftover
    row's stratum may be absent from both sides)."""
    if rows is None:
        return labels
    if rows.max() >= len(labels.ids):
        raise ValueError(f"folds as a (train, test) pair index row {rows.max()}, but {name} "
                         f"has {len(labels.ids)} rows.")
    present, ids = np.unique(labels.ids[rows], return_inverse=True)
    return Labels(ids.astype(np.int32), labels.values[present])


def fold_balance(folds, y, groups=None, *, breaks=4, max_table_bytes=None):
    """How evenly the strata are spread over the folds.

    Summarises a fold assignment as the R package's ``fold_balance()`` does:
    per fold the number of observations, the number of groups, and each
    stratum's share; over all folds the criterion that method ``"balance"``
    minimises (the mean over strata of the standard deviation, across folds,
    of the stratum's shares), the floor that whole counts put under it, and
    the spread of the fold sizes. With ``groups``, it also checks that no
    group is split across folds.

    The two sides of a train/test split differ in size, so for a
    ``(train, test)`` pair each share is measured against the side's share
    of the observations rather than against 1 / k, and the floor is that of
    each stratum split in the sides' proportions (as R's report of an
    rsplit).

    Parameters
    ----------
    folds : array-like of shape (n_samples,), or (train, test)
        The fold of each sample: whole numbers from 0 (folds 0 to the
        largest id, so an empty fold among them counts too; ids from 1 are
        refused), or a pandas categorical whose categories are the folds.
        Or the ``(train, test)`` index arrays of one split, as a splitter's
        ``split()`` yields them; rows in neither side are left out.
    y : array-like of shape (n_samples,) or (n_samples, n_labels), or DataFrame
        The strata, as for :func:`stratified_group_folds` (a continuous
        ``y`` in the same quantile bins): with several variables each gets
        its report and the criterion is the mean of theirs.
    groups : array-like of shape (n_samples,), optional
        The group of each sample. A group split across folds raises
        ValueError.
    breaks : int, default=4
        The number of quantile bins of a continuous stratification variable.
    max_table_bytes : float, default=2**31
        Bound on the bytes of the folds x strata tables.

    Returns
    -------
    FoldBalance
        With ``per_fold``, ``counts``, ``shares``, ``stratum_sd``,
        ``criterion``, ``floor``, ``target``, ``size_range``,
        ``size_spread`` and ``variables``; its repr prints the tables and
        ``.plot()`` draws each fold's deviation from the even share (with
        matplotlib).

    Examples
    --------
    >>> from quorvel import fold_balance, stratified_group_folds
    >>> y = [1, 0, 0, 1, 0, 0, 1, 0]
    >>> groups = [1, 1, 2, 2, 3, 4, 4, 5]
    >>> folds = stratified_group_folds(y, groups, n_splits=2)
    >>> balance = fold_balance(folds, y, groups)
    >>> round(balance.criterion, 4), balance.size_range
    (0.1886, (4, 4))
    """
    split = _split_sides(folds)
    if split is None:
        rows = None
        codes, fold_labels = _fold_codes(folds)
    else:
        rows, codes = split
        fold_labels = ["train", "test"]
    n_folds = len(fold_labels)
    names, variables = strata_variables(y, "y", breaks)
    if rows is None:
        for variable in variables:
            if len(variable.ids) != len(codes):
                raise ValueError(f"y must have the same length as folds ({len(codes)}), "
                                 f"not {len(variable.ids)}.")
    variables = [_rows_of(variable, rows, "y") for variable in variables]
    max_bytes = check_bound(max_table_bytes, "max_table_bytes", DEFAULT_MAX_TABLE_BYTES)
    sizes = np.bincount(codes, minlength=n_folds)
    tables = []
    for name, variable in zip(names, variables):
        cells = float(n_folds) * variable.n
        if 16 * cells > max_bytes:
            raise TooCostlyError(
                f"The table of {format_count(n_folds)} folds by {format_count(variable.n)} "
                f"strata would need {format_count(16 * cells)} bytes (limit "
                f"{format_count(max_bytes)}, max_table_bytes). Use fewer folds, or bin "
                "the strata (e.g. with pandas.qcut()).")
        tables.append(np.bincount(codes * variable.n + variable.ids,
                                  minlength=n_folds * variable.n).reshape(n_folds, variable.n))
    stratum_sd, criteria, criterion, floors, floor = _balance_figures(
        tables, None if rows is None else sizes)
    reports = {}
    for v, (name, variable) in enumerate(zip(names, variables)):
        counts = pd.DataFrame(tables[v], index=pd.Index(fold_labels, name="fold"),
                              # the labels' own dtype: object labels stay objects
                              columns=pd.Index(variable.values, dtype=variable.values.dtype,
                                               name="stratum"))
        reports[name] = VariableBalance(counts, stratum_sd[v], criteria[v], floors[v])
    groups_per_fold = n_groups = None
    if groups is not None:
        group = dense_ids(groups, "groups")
        if rows is None and len(group.ids) != len(codes):
            raise ValueError(f"groups must have the same length as folds ({len(codes)}), "
                             f"not {len(group.ids)}.")
        group = _rows_of(group, rows, "groups")
        groups_per_fold = _groups_per_fold(codes, group, n_folds)
        n_groups = group.n
    return FoldBalance(reports, criterion, floor, sizes, groups_per_fold, n_groups,
                       sides=rows is not None)


def _groups_per_fold(codes, group, n_folds):
    fold_of_group = np.zeros(group.n, dtype=np.intp)
    fold_of_group[group.ids] = codes
    split = np.unique(group.ids[fold_of_group[group.ids] != codes])
    if len(split):
        shown = ", ".join(str(v) for v in group.values[split[:5]])
        raise ValueError(
            f"{len(split)} {'group is' if len(split) == 1 else 'groups are'} split across "
            f"folds (every group must stay in one fold): {shown}"
            f"{', ...' if len(split) > 5 else ''}.")
    return np.bincount(fold_of_group, minlength=n_folds)
