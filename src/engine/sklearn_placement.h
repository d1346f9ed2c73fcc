// scikit-learn's placement for StratifiedGroupKFold (shuffle=False), as one
// of the starts of the default placement (default_placement.h): its folds bound
// what the default may give up against scikit-learn's, so they are formed
// exactly as scikit-learn forms them.
#ifndef QUORVEL_SKLEARN_PLACEMENT_H
#define QUORVEL_SKLEARN_PLACEMENT_H

#include "group_counts.h"
#include "interrupt_hook.h"

// Places the groups one by one in the given order, each into the fold whose
// proposed shares (every fold's stratum counts over the stratum totals, the
// group added to the candidate fold) have the least mean over the strata of
// their population standard deviation across the folds; a later candidate
// whose score is strictly lower, or within numpy's isclose() of the best
// while its fold holds fewer observations, replaces the best. Every score is
// formed with numpy's operations in numpy's order, so that in
// spread_placement_order() (one variable) the folds are those of
// scikit-learn's StratifiedGroupKFold(n_splits = n_folds), fold by fold.
// Work per group grows as folds^2 x entries + folds x strata. Polls the
// hook; an interrupt leaves the groups not yet placed unwritten.
void place_groups_as_sklearn(const group_counts& groups, const double* totals,
                             const int* order, int n_folds, int* group_fold,
                             const interrupt_hook& interrupt);

#endif
