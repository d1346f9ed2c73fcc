// The default placement, "balance" refined. Placed by the balance rule alone
// and refined, the groups can stay boxed in: near ties go to the fold with
// fewer observations, so the placement keeps the fold sizes close, and the
// refinement keeps them within the placement's own range. With group sizes
// of a heavy tail (a group larger than a fold's share) a placement with a
// wider range of sizes, as the rule of fewest overlaps or scikit-learn's
// StratifiedGroupKFold finds it, spreads the strata better. So the groups
// are placed from several starts, each start is refined, and the best is
// kept:
//   - the balance rule in the given order;
//   - the rule of fewest overlaps in the given order;
//   - with one variable and the default order: scikit-learn's own placement
//     (sklearn_placement.h), in decreasing spread of the groups' counts: the
//     folds of its StratifiedGroupKFold(shuffle = False), to the last bit;
//   - with several variables, instead of the last: the three starts of one
//     variable on every variable's strata pooled into one (each stratum
//     weighing alike; the third is the balance rule with near ties relative
//     to the score, in that order), each refined so as the default refines
//     the pooled strata; the two of them of the lowest criterion with each
//     variable weighing alike are refined again with it, so that the result
//     is never behind what pooling the variables into one gives (the third
//     seldom wins after them, and its refinement is spared); and the
//     default's own result for the pooled strata, in their default order
//     under the same size tolerance (as the default places the pooled
//     counts), refined so too: the pooled starts above are its first two
//     where the orders agree, and are not placed again.
// Kept is the start of the lowest criterion; equal criteria go to the
// narrower range of fold sizes, then to the earlier start. With one
// variable only starts whose range of fold sizes is at most that of the
// placement in scikit-learn's order before its refinement (in the caller's
// order: of the balance rule's placement), or size_tolerance times the mean
// fold size (1 % by default), compete. That start always does, and its
// refinement never raises the criterion nor widens the range beyond that
// bound, so the result is never behind that placement on either count: with
// one variable in the default order, never behind scikit-learn's folds
// (where the groups' spreads are formed as numpy forms them: see
// spread_placement_order()). The starts before it were refined within their
// own range of sizes; where a finite bound is wider, they are refined on
// within it. A start of a lower criterion than the best within the bound,
// but with sizes further apart, is brought within the bound by the moves
// and swaps that cost the least balance (size_repair.h), refined there and competes
// as one more start. With no bound (size_tolerance infinite) every refined
// start competes on the criterion alone: the result is never behind either
// rule's refined placement. A start that reaches the floor of the criterion (with
// one variable, with sizes within the tolerance, which the bound always
// allows) is kept without the starts after it: none can lower the
// criterion. The rule of fewest overlaps is placed and refined first, as
// it is the cheaper: at the floor it is kept at once; otherwise it competes
// second, after the balance rule's start, as listed above.
#ifndef QUORVEL_DEFAULT_PLACEMENT_H
#define QUORVEL_DEFAULT_PLACEMENT_H

#include "group_counts.h"
#include "group_kinds.h"
#include "interrupt_hook.h"

// order: the groups in the order of placement (0-based), the default order
// when default_order is true. size_tolerance: 0.01 or more (infinity:
// no bound). kinds: those of groups. Writes each group's fold
// (0 .. n_folds - 1) at the end only; polls the hook.
void default_placement(const group_counts& groups, const double* totals, int n_folds,
                       const int* order, bool default_order, double size_tolerance,
                       const group_kinds& kinds, int* group_fold,
                       const interrupt_hook& interrupt = no_interrupt);

#endif
