"""How evenly the strata are spread over the folds: the report of the R
package's fold_balance(), with pandas tables."""
import numpy as np
import pandas as pd

from ._bounds import DEFAULT_MAX_TABLE_BYTES, TooCostlyError, check_bound, format_count
from ._labels import dense_ids
from ._variables import strata_variables


def label_text(value):
    """A label as text, numbers as R writes them: 0 rather than 0.0, 15
    significant digits."""
    if isinstance(value, (float, np.floating)):
        return str(int(value)) if float(value).is_integer() else f"{value:.15g}"
    return str(value)


def _column_sd(shares):
    """Sample standard deviation of each column; 0 with fewer than two rows,
    as in the score that method "balance" minimises."""
    if shares.shape[0] < 2:
        return np.zeros(shares.shape[1])
    centred = shares - shares.mean(axis=0)
    return np.sqrt((centred ** 2).sum(axis=0) / (shares.shape[0] - 1))


def even_split_criterion(totals, n_folds):
    """The criterion of each stratum's total split over the folds in whole
    counts that differ by at most one: the floor under every assignment."""
    folds = np.arange(1, n_folds + 1)[:, None]
    counts = totals // n_folds + (folds <= totals % n_folds)
    return float(np.mean(_column_sd(counts / totals)))


class VariableBalance:
    """The balance of one stratification variable over the folds.

    Attributes
    ----------
    counts : DataFrame
        Observations per fold (rows) and stratum (columns).
    shares : DataFrame
        Each stratum's share of its total per fold; every column sums to 1.
    stratum_sd : Series
        The standard deviation across folds of each stratum's shares.
    criterion : float
        The mean of ``stratum_sd``: 0 when every fold holds the same share of
        every stratum; smaller is better.
    floor : float
        The lowest criterion whole counts allow: every stratum split over
        the folds in counts that differ by at most one.
    """

    def __init__(self, counts):
        self.counts = counts
        totals = counts.to_numpy().sum(axis=0)
        self.shares = counts / totals
        sd = _column_sd(self.shares.to_numpy())
        self.stratum_sd = pd.Series(sd, index=counts.columns, name="sd")
        self.criterion = float(np.mean(sd))
        self.floor = even_split_criterion(totals, counts.shape[0])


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
    size_range : tuple of int
        The smallest and largest fold size.
    size_spread : float
        Their difference relative to the mean fold size.
    variables : dict of str to VariableBalance
        The report of each stratification variable.
    """

    def __init__(self, variables, fold_sizes, groups_per_fold, n_groups):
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
        self.criterion = float(np.mean([v.criterion for v in variables.values()]))
        self.floor = float(np.mean([v.floor for v in variables.values()]))
        sizes = np.asarray(fold_sizes)
        self.size_range = (int(sizes.min()), int(sizes.max()))
        self.size_spread = float((sizes.max() - sizes.min()) / sizes.mean())
        self.n_groups = n_groups
        per_fold = pd.DataFrame({
            "fold": first.counts.index.to_numpy(),
            "observations": sizes,
            "groups": (groups_per_fold if groups_per_fold is not None
                       else pd.array([pd.NA] * len(sizes), dtype="Int64")),
        })
        shares = self.shares.reset_index(drop=True)
        shares.columns = [str(column) for column in shares.columns]
        self.per_fold = pd.concat([per_fold, shares], axis=1)

    def __repr__(self, digits=3):
        n_folds = len(self.per_fold)
        grouped = self.n_groups is not None
        n_obs = int(self.per_fold["observations"].sum())
        lines = [
            f"Fold balance: {n_folds} folds, {n_obs} observations"
            + (f" in {self.n_groups} groups" if grouped else "")
            + f", {len(self.variables)} stratification "
            + ("variable" if len(self.variables) == 1 else "variables"),
        ]
        for name, variable in self.variables.items():
            if len(self.variables) > 1:
                lines += ["", f"Variable {name}: criterion {variable.criterion:.{digits}g}, "
                              f"floor {variable.floor:.{digits}g}"]
            counts = variable.counts.copy()
            counts.columns = [str(c) for c in counts.columns]
            counts["total"] = counts.sum(axis=1)
            if grouped:
                counts["groups"] = self.per_fold["groups"].to_numpy()
            lines += ["", "Observations per stratum and fold:", counts.to_string()]
            shares = variable.shares.copy()
            shares.columns = [str(c) for c in shares.columns]
            lines += ["", "Share of each stratum per fold:",
                      shares.to_string(float_format=lambda x: f"{x:.{digits}f}")]
        low, high = self.size_range
        lines += [
            "",
            f"Mean sd of stratum shares across folds: {self.criterion:.{digits}g}",
            f"Floor (each stratum split as evenly as whole counts allow): "
            f"{self.floor:.{digits}g}",
            f"Fold sizes: {low} to {high} observations (range "
            f"{100 * self.size_spread:.{digits}g}% of the mean size)",
        ]
        return "\n".join(lines)

    def plot(self, ax=None):
        """Bars of each stratum's share per fold, one panel per variable, with
        a dashed line at the share of a perfectly even split.

        Parameters
        ----------
        ax : matplotlib Axes or array of Axes, optional
            Where to draw (one Axes per variable); new ones when None.

        Returns
        -------
        axes : list of matplotlib Axes
        """
        try:
            import matplotlib.pyplot as plt
        except ImportError as error:  # pragma: no cover - depends on the install
            raise ImportError("FoldBalance.plot() needs matplotlib; install it "
                              "(Debian: apt-get install python3-matplotlib).") from error
        names = list(self.variables)
        if ax is None:
            _, ax = plt.subplots(1, len(names), figsize=(5 * len(names), 3.5), squeeze=False)
            ax = ax[0]
        axes = list(np.atleast_1d(ax))
        for axis, name in zip(axes, names):
            shares = self.variables[name].shares
            n_folds, n_strata = shares.shape
            width = 0.8 / n_strata
            x = np.arange(n_folds)
            for j, column in enumerate(shares.columns):
                axis.bar(x + (j - (n_strata - 1) / 2) * width, shares.iloc[:, j], width,
                         label=str(column))
            axis.axhline(1.0 / n_folds, linestyle="--", color="black", linewidth=1)
            axis.set_xticks(x, [str(f) for f in shares.index])
            axis.set_xlabel("fold")
            axis.set_ylabel("share of the stratum")
            if len(names) > 1:
                axis.set_title(name)
            axis.legend(title="stratum", frameon=False, fontsize="small")
        return axes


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
        raise ValueError("folds must be a non-empty 1-D array of fold ids.")
    if array.dtype.kind not in "iuf":
        raise TypeError(f"folds must hold whole numbers from 0, not {array.dtype} values.")
    bad = np.flatnonzero(~np.isfinite(array) | (array < 0) | (array != np.round(array)))
    if len(bad):
        raise ValueError(f"folds must hold whole numbers from 0; element {bad[0]} is "
                         f"{array[bad[0]]}.")
    codes = array.astype(np.intp)
    n, largest = len(codes), int(codes.max())
    limit = n + len(np.unique(codes))
    if largest >= limit:
        first = np.flatnonzero(codes >= limit)[0]
        raise ValueError(f"folds may leave at most as many folds empty as there are "
                         f"observations ({n}), so fold ids can be at most {limit - 1}; "
                         f"element {first} is {codes[first]}.")
    return codes, list(range(largest + 1))


def fold_balance(folds, y, groups=None, *, max_table_bytes=None):
    """How evenly the strata are spread over the folds.

    Summarises a fold assignment as the R package's ``fold_balance()`` does:
    per fold the number of observations, the number of groups, and each
    stratum's share; over all folds the criterion that method ``"balance"``
    minimises (the mean over strata of the standard deviation, across folds,
    of the stratum's shares), the floor that whole counts put under it, and
    the spread of the fold sizes. With ``groups``, it also checks that no
    group is split across folds.

    Parameters
    ----------
    folds : array-like of shape (n_samples,)
        The fold of each sample: whole numbers from 0 (folds 0 to the
        largest id, so an empty fold among them counts too), or a pandas
        categorical whose categories are the folds.
    y : array-like of shape (n_samples,) or (n_samples, n_labels), or DataFrame
        The strata, as for :func:`stratified_group_folds`: with several
        variables each gets its report and the criterion is the mean of
        theirs.
    groups : array-like of shape (n_samples,), optional
        The group of each sample. A group split across folds raises
        ValueError.
    max_table_bytes : float, default=2**31
        Bound on the bytes of the folds x strata tables.

    Returns
    -------
    FoldBalance
        With ``per_fold``, ``counts``, ``shares``, ``stratum_sd``,
        ``criterion``, ``floor``, ``size_range``, ``size_spread`` and
        ``variables``; its repr prints the tables and ``.plot()`` draws the
        shares (with matplotlib).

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
    codes, fold_labels = _fold_codes(folds)
    n_folds = len(fold_labels)
    names, variables = strata_variables(y, "y")
    for variable in variables:
        if len(variable.ids) != len(codes):
            raise ValueError(f"y must have the same length as folds ({len(codes)}), not "
                             f"{len(variable.ids)}.")
    max_bytes = check_bound(max_table_bytes, "max_table_bytes", DEFAULT_MAX_TABLE_BYTES)
    reports = {}
    for name, variable in zip(names, variables):
        cells = float(n_folds) * variable.n
        if 16 * cells > max_bytes:
            raise TooCostlyError(
                f"The table of {format_count(n_folds)} folds by {format_count(variable.n)} "
                f"strata would need {format_count(16 * cells)} bytes (limit "
                f"{format_count(max_bytes)}, max_table_bytes). Use fewer folds, or bin "
                "the strata (e.g. with pandas.qcut()).")
        table = np.bincount(codes * variable.n + variable.ids,
                            minlength=n_folds * variable.n).reshape(n_folds, variable.n)
        counts = pd.DataFrame(table, index=pd.Index(fold_labels, name="fold"),
                              columns=pd.Index(variable.values, name="stratum"))
        reports[name] = VariableBalance(counts)
    sizes = np.bincount(codes, minlength=n_folds)
    groups_per_fold = n_groups = None
    if groups is not None:
        group = dense_ids(groups, "groups")
        if len(group.ids) != len(codes):
            raise ValueError(f"groups must have the same length as folds ({len(codes)}), "
                             f"not {len(group.ids)}.")
        groups_per_fold = _groups_per_fold(codes, group, n_folds)
        n_groups = group.n
    return FoldBalance(reports, sizes, groups_per_fold, n_groups)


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
