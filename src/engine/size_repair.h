// Bringing a placement's fold sizes closer together at the least cost in
// balance. A refined placement whose sizes lie further apart than a bound
// allows may still hold the better spread of the strata; brought into the
// bound a move or swap at a time, each time the one that raises the
// criterion least, and refined there, it can beat the placements that
// started within the bound.
#ifndef QUORVEL_SIZE_REPAIR_H
#define QUORVEL_SIZE_REPAIR_H

#include "fold_shares.h"
#include "group_counts.h"
#include "group_kinds.h"
#include "interrupt_hook.h"

// Moves and swaps groups until the range of fold sizes (largest minus
// smallest) is at most max_range. Each step takes the one of the lowest
// criterion after it among
//   - the moves of a group out of a largest fold or into a smallest one
//     that bring the two folds' sizes closer (the group is smaller than
//     their difference) and leave no fold empty;
//   - the swaps of a group of a largest fold for a smaller group of a
//     smallest fold that bring the two folds' sizes closer (a swap can keep
//     each stratum's counts in the folds, where a move cannot);
// so the sum of squared fold sizes falls at every step and the repair ends.
// group_fold (0-based) and shares (as init_fold_shares() makes them) are
// updated together. Returns whether the range was brought within
// max_range with no more than max_work shares read; when not, group_fold
// and shares are left at the last step. Polls the hook.
bool repair_size_range(const group_counts& groups, int n_folds, const group_kinds& kinds,
                       double max_range, double max_work, int* group_fold,
                       fold_shares& shares, const interrupt_hook& interrupt);

#endif
