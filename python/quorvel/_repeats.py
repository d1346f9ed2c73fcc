"""Placement orders for repeated cross-validation, drawn as the R package's
repeated_group_folds() draws them, with numpy's Generator in place of R's.

Repeats must differ, but a random order of all groups spreads the strata far
less evenly than the fixed order (larger groups first, then larger deviation
from the counts a fold expects). So a repeat keeps that order and randomises
only what costs little:
  * groups of one size and one deviation (in practice: the same stratum
    counts, hence interchangeable) come in a random order;
  * each distinct group size gets a random multiplicative nudge, so groups
    of similar size (within about SIZE_JITTER on the log scale) swap places
    while groups of one size stay together.
"""
import numpy as np

from . import _engine

# Standard deviation of the per-size nudge on the log scale.
SIZE_JITTER = 0.1


def group_deviation(variables, group_ids, n_groups, n_splits):
    """Per group, k^2 times the squared distance of its stratum counts c from
    the counts N / k a fold is expected to hold: the sum over the strata of
    every variable of (k c - N)^2, computed by the engine (for the R package
    too). Whole numbers computed from the counts alone, so groups with the
    same counts tie exactly."""
    return _engine.group_deviation([strata.ids for strata in variables],
                                   [strata.n for strata in variables], group_ids,
                                   n_groups, n_splits)


def repeat_placement(problem, n_splits, rng, size_jitter=SIZE_JITTER):
    """A function of the group sizes that draws a new placement order (the
    group ids, first placed first) from rng at every call."""
    deviation = group_deviation(problem.variables, problem.group.ids, problem.n_groups,
                                n_splits)

    def placement(size):
        sizes, of_size = np.unique(size, return_inverse=True)
        nudge = rng.normal(0.0, size_jitter, len(sizes))
        key = np.log(size) + nudge[of_size]
        tie = rng.permutation(len(size))
        # lexsort sorts by the last key first.
        return np.lexsort((tie, -deviation, -key)).astype(np.int32)

    return placement
