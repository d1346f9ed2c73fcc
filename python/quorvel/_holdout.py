"""Which folds make up a holdout: the subset of folds whose size comes
closest to the size asked for. The R package's
stratified_group_initial_split() chooses its folds with the same rule, so
that the fixed split is the same in both languages."""
import numpy as np

# Sizes within this (relative to the target) of the closest one are ties,
# broken towards the smaller set: 1 - 0.7 and 0.3 must give the same choice.
TIE = 1e-9


def closest_fold_subset(sizes, target, allow_all=False):
    """Positions (in `sizes`) of the folds whose total comes closest to
    `target` rows: never none of them, nor all unless `allow_all`.

    An exact subset sum over the fold sizes: `first[s]` is the position of
    the fold with which a total of s rows first became reachable, so the
    folds of a total are found by walking back. Totals above twice the
    target are farther from it than none at all and are not tracked; when no
    smaller total exists, the smallest fold is the closest.
    """
    sizes = np.asarray(sizes, dtype=np.int64)
    n = int(sizes.sum())
    limit = int(min(n if allow_all else n - 1, np.floor(2 * target)))
    if limit < 1 or limit < sizes[sizes > 0].min():
        return np.array([int(np.flatnonzero(sizes == sizes[sizes > 0].min())[0])])
    first = np.full(limit + 1, -1, dtype=np.int16)
    first[0] = len(sizes)
    for position, size in enumerate(sizes):
        if size == 0 or size > limit:
            continue
        # Both sides read the totals before this fold: each fold counts once.
        reached = np.flatnonzero((first[:limit + 1 - size] >= 0)
                                 & (first[size:] < 0)) + size
        first[reached] = position
    totals = np.flatnonzero(first[1:] >= 0) + 1
    error = np.abs(totals - target)
    total = int(totals[np.flatnonzero(error <= error.min() + TIE * max(target, 1.0))[0]])
    chosen = []
    while total > 0:
        position = int(first[total])
        chosen.append(position)
        total -= int(sizes[position])
    return np.array(sorted(chosen))


def far_from_target(share, target):
    """A share off by more than a quarter of the smaller side's share."""
    return abs(share - target) > 0.25 * min(target, 1 - target)
