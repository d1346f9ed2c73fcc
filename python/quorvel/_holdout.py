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

    An exact subset sum over the fold sizes; totals within 1e-9 (relative to
    the target) of the closest are ties, broken towards the smaller total.
    """
    return _engine.closest_fold_subset(np.asarray(sizes, dtype=np.float64), float(target),
                                       bool(allow_all))


def far_from_target(share, target):
    """A share off by more than a quarter of the smaller side's share."""
    return _engine.far_from_target(float(share), float(target))
