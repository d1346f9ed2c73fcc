// Refinement of a placement: after every group has been placed, moves of one
// group to another fold and swaps of two groups between folds that lower the
// balance criterion (the mean over strata of the standard deviation, across
// folds, of the stratum's shares).
#ifndef QUORVEL_REFINE_FOLDS_H
#define QUORVEL_REFINE_FOLDS_H

#include "group_engine.h"

// Bounds on the refinement's work. One unit of work is one share read by a
// trial; the placement does about (group-stratum entries) x K x K of them.
struct refine_limits {
    int max_passes;      // passes over every move and swap
    double work_factor;  // work allowed, in units of the placement's work
    double min_work;     // work allowed however small the data
};

// The bounds that refine_folds(groups, totals, n_folds, group_fold) uses.
refine_limits default_refine_limits();

// Improves group_fold (0-based, one per group, in and out) in place. Never
// raises the criterion, never empties a fold, keeps groups whole, and keeps
// the range of fold sizes within the larger of the placement's range and 1 %
// of the mean fold size. Deterministic. Returns the number of passes made.
int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, int* group_fold);
int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, const refine_limits& limits, int* group_fold);

#endif
