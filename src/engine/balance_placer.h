// The "balance" placer: each group into the fold that minimises the balance
// criterion (balance_score.h) of the folds with the group added.
#ifndef QUORVEL_BALANCE_PLACER_H
#define QUORVEL_BALANCE_PLACER_H

#include "group_counts.h"
#include "interrupt_hook.h"

// Places the groups in the given order (group_placement.h); near ties go to
// the fold holding fewer observations, within 0.001 of the best score, or
// with relative_ties within numpy's isclose() of it (fold_choice.h).
void place_groups_by_balance(const group_counts& groups, const double* totals,
                             const int* order, int n_folds, bool relative_ties,
                             int* group_fold, const interrupt_hook& interrupt);

#endif
