// Placing the groups one by one, each whole, by one of the placement rules.
#ifndef QUORVEL_GROUP_PLACEMENT_H
#define QUORVEL_GROUP_PLACEMENT_H

#include "group_counts.h"
#include "interrupt_hook.h"

// RULE_BALANCE_RELATIVE_TIES: "balance" with near ties relative to the best
// score (fold_choice.h), and RULE_SKLEARN: scikit-learn's own placement
// (sklearn_placement.h), starts of the default placement (see
// default_placement.h); callers choose between the first two.
enum placement_rule {
    RULE_BALANCE = 0,
    RULE_GREEDY = 1,
    RULE_BALANCE_RELATIVE_TIES = 2,
    RULE_SKLEARN = 3
};

// Places the groups one by one in the given order, each whole into the fold
// that the rule scores best; writes each group's fold (0..K-1).
//   "balance": the fold that minimises the balance criterion: per variable,
//     the mean over its strata of the standard deviation, across folds, of
//     the stratum's shares; the mean of that over the variables. Near ties
//     (0.001) go to the fold holding fewer observations.
//   "greedy": the fold whose counts overlap least with the group's, summed
//     over every variable's strata; ties go to the fold that would least
//     exceed the expected counts, summed likewise. Each variable's counts
//     sum to the number of observations, so the variables count alike.
// Both give, for the same groups placed in the same order, exactly the
// folds of the row-level routines: every score is formed with the same
// operations in the same order, while a candidate fold is scored again
// only in the strata the group holds.
// n_folds >= 1. Polls the hook (interrupt_hook.h); an interrupt leaves the
// groups not yet placed unwritten.
void place_groups(const group_counts& groups, const double* totals,
                  const int* order, int n_folds, placement_rule rule,
                  int* group_fold,
                  const interrupt_hook& interrupt = no_interrupt);

#endif
