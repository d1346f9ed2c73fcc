"""FoldBalance.plot(): each fold's share of each stratum minus the even
share, over the range whole counts allow, as the R package's plot draws it."""
import math

import numpy as np

from ._balance import label_text

BAND_COLOUR = "0.85"
# Panels per row of the grid, and the inches of one panel.
MAX_COLUMNS = 3
PANEL_SIZE = (5.2, 3.4)


def whole_count_band(totals, n_folds, sizes=None):
    """The lowest and highest share minus the even share (1 / k, or each
    side's share of the observations) that whole counts allow, in
    percentage points: the floor and the ceiling of each stratum's exact
    part. Arrays folds x strata; integer arithmetic, so that an exact part
    is never taken for a fraction."""
    totals = np.asarray(totals, dtype=np.int64)
    if sizes is None:
        exact = np.broadcast_to(totals, (n_folds, len(totals)))
        n = n_folds
        target = np.full((n_folds, 1), 1.0 / n_folds)
    else:
        sizes = np.asarray(sizes, dtype=np.int64)
        exact = sizes[:, None] * totals[None, :]
        n = int(sizes.sum())
        target = (sizes / n)[:, None]
    low = exact // n
    high = low + (exact % n > 0)
    return 100 * (low / totals - target), 100 * (high / totals - target)


def _colours(n):
    import matplotlib
    cmap = matplotlib.colormaps["tab10" if n <= 10 else "tab20"]
    return [cmap(j % cmap.N) for j in range(n)]


def _panel(axis, variable, title, sizes):
    shares = variable.shares.to_numpy()
    n_folds, n_strata = shares.shape
    if sizes is None:
        target = np.full((n_folds, 1), 1.0 / n_folds)
    else:
        target = (sizes / sizes.sum())[:, None]
    points = 100 * (shares - target)
    low, high = whole_count_band(variable.counts.to_numpy().sum(axis=0), n_folds, sizes)
    width = 0.8 / n_strata
    x = np.arange(n_folds)[:, None] + (np.arange(n_strata)[None, :] - (n_strata - 1) / 2) * width
    colours = _colours(n_strata)
    axis.bar(x.ravel(), (high - low).ravel(), width * 0.95, bottom=low.ravel(),
             color=BAND_COLOUR, label="whole counts allow", zorder=1)
    axis.axhline(0, color="0.4", linewidth=0.8, zorder=2)
    for j in range(n_strata):
        axis.bar(x[:, j], points[:, j], width * 0.65, color=colours[j],
                 label=label_text(variable.shares.columns[j]), zorder=3)
        # The end of each bar, so that a share right at the even share shows too.
        axis.hlines(points[:, j], x[:, j] - width * 0.33, x[:, j] + width * 0.33,
                    color=colours[j], linewidth=2, zorder=4)
    # Every bar and box in view, with a margin (bars alone would pin the
    # axis to their ends).
    lowest, highest = min(0.0, points.min(), low.min()), max(0.0, points.max(), high.max())
    span = highest - lowest if highest > lowest else 0.02
    axis.set_ylim(lowest - 0.06 * span, highest + 0.06 * span)
    axis.set_xticks(np.arange(n_folds), [label_text(f) for f in variable.shares.index])
    axis.set_xlabel("fold" if sizes is None else "side")
    axis.set_ylabel("share minus 1/k (percentage points)" if sizes is None
                    else "share minus the side's share (percentage points)",
                    fontsize="small")
    heading = (f"criterion {variable.criterion:.3g}, floor {variable.floor:.3g}")
    axis.set_title(heading if title is None else f"{title}\n{heading}", fontsize="medium")
    handles, labels = axis.get_legend_handles_labels()
    # Strata first, the band last, as the bars are read.
    order = list(range(1, len(handles))) + [0]
    axis.legend([handles[i] for i in order], [labels[i] for i in order], title="stratum",
                frameon=False, fontsize="small", loc="upper left",
                bbox_to_anchor=(1.01, 1.0), borderaxespad=0,
                ncol=1 if n_strata <= 14 else 2)


def plot_balance(balance, ax=None, variables=None):
    try:
        import matplotlib.pyplot as plt
    except ImportError as error:  # pragma: no cover - depends on the install
        raise ImportError("FoldBalance.plot() needs matplotlib; install it "
                          "(Debian: apt-get install python3-matplotlib).") from error
    names = list(balance.variables) if variables is None else list(variables)
    unknown = [name for name in names if name not in balance.variables]
    if not names or unknown:
        raise ValueError(f"variables must name stratification variables of the report "
                         f"({', '.join(balance.variables)}), not {unknown or names}.")
    if ax is None:
        columns = min(MAX_COLUMNS, len(names))
        rows = math.ceil(len(names) / columns)
        # Wider panels for many bars, up to two and a half times.
        bars = max(v.shares.size for v in balance.variables.values())
        width = PANEL_SIZE[0] * min(max(bars / 30, 1.0), 2.5)
        figure, ax = plt.subplots(rows, columns, squeeze=False, layout="constrained",
                                  figsize=(width * columns, PANEL_SIZE[1] * rows))
        for unused in ax.ravel()[len(names):]:
            unused.set_visible(False)
    axes = list(np.ravel(ax))
    if len(axes) < len(names):
        raise ValueError(f"ax must hold one Axes per variable shown ({len(names)}), not "
                         f"{len(axes)}.")
    sizes = None if balance.target is None else balance.per_fold["observations"].to_numpy()
    several = len(balance.variables) > 1
    for axis, name in zip(axes, names):
        _panel(axis, balance.variables[name], name if several else None, sizes)
    return axes[:len(names)]
