// Refinement of a placement: after every group has been placed, moves of one
// group to another fold and swaps of two groups between folds that lower the
// balance criterion (the mean over strata of the standard deviation, across
// folds, of the stratum's shares).
#ifndef QUORVEL_REFINE_FOLDS_H
#define QUORVEL_REFINE_FOLDS_H

#include "group_engine.h"

// Improves group_fold (0-based, one per group, in and out) in place. Never
// raises the criterion, never empties a fold, keeps groups whole, and keeps
// the range of fold sizes within the larger of the placement's range and 1 %
// of the mean fold size. Deterministic. Returns the number of passes made.
int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, int* group_fold);

#endif
