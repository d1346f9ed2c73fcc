"""Which folds make up a holdout: the subset of folds whose size comes
closest to the size asked for, chosen by the engine that the R package's
stratified_group_initial_split() calls too, so that the fixed split is the
same in both languages."""
import numpy as np

from . import _engine


def closest_fold_subset(sizes, target, allow_all=False):
    """Positions (in `sizes`, increasing) of the folds whose total comes
    closest to `target` rows: never none of them, nor all unless
    `allow_all`.

    A subset sum over the fold sizes in the engine, exact while the totals
    it tracks (up to twice the target) number at most 2**20, beyond that
    counted in steps and corrected by exact moves of single folds, so its
    time and memory stay bounded whatever the rows. Totals within 1e-9
    (relative to the target) of the closest are ties, broken towards the
    smaller total.
    """
    return _engine.closest_fold_subset(np.asarray(sizes, dtype=np.float64), float(target),
                                       bool(allow_all))


def far_from_target(share, target):
    """A share off by more than a quarter of the smaller side's share."""
    return _engine.far_from_target(float(share), float(target))
