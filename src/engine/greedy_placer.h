// The "greedy" placer: each group into the fold whose counts overlap least
// with the group's.
#ifndef QUORVEL_GREEDY_PLACER_H
#define QUORVEL_GREEDY_PLACER_H

#include "group_counts.h"
#include "interrupt_hook.h"

// Places the groups in the given order (group_placement.h).
void place_groups_by_overlap(const group_counts& groups, const double* totals,
                             const int* order, int n_folds, int* group_fold,
                             const interrupt_hook& interrupt);

#endif
