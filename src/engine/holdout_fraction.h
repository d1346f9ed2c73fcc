// The share of a holdout in folds: how many folds a split places the groups
// into and how many of them it holds out, and when a split's share counts as
// far from the one asked for. Both packages size their holdouts with these
// functions.
#ifndef QUORVEL_HOLDOUT_FRACTION_H
#define QUORVEL_HOLDOUT_FRACTION_H

// How close (relative) the fraction of folds must come to the share asked
// for.
const double holdout_fraction_tolerance = 0.01;

// m of k folds, 0 < m < k.
struct holdout_fraction {
    int m;
    int k;
};

// The fraction m / k (2 <= k <= max(2, max_k)) for a share `target` of the
// rows: the smallest k whose nearest m / k is within `tolerance` (relative)
// of the target, else the nearest fraction (the smallest k of those). Fewer
// folds leave the placement more room to balance each one. m is the
// target's multiple of 1 / k rounded half to even, kept within 1 .. k - 1.
// Throws engine_input_error (engine_error.h) for a target outside (0, 1).
holdout_fraction closest_holdout_fraction(double target, int max_k,
                                          double tolerance = holdout_fraction_tolerance);

// The most folds behind a holdout: the placement's work grows with the
// square of the folds, so a holdout holds out whole folds of at most 100
// (and at most as many as there are groups, at least 2).
const int holdout_parts_cap = 100;
int holdout_max_parts(int n_groups);

// Whether the cap on the folds, not the groups' sizes, keeps a holdout from
// a share `target` of the rows: there are more groups than the cap and no
// fraction m / k with k up to the cap comes within holdout_fraction_tolerance
// (relative) of the target (a share below 1% or above 99%, say).
// Throws engine_input_error (engine_error.h) for a target outside (0, 1).
bool holdout_parts_limit(double target, int n_groups);

// Whether a share of the rows is far from the target: off by more than a
// quarter of the smaller side's share.
bool far_from_target(double share, double target);

#endif
