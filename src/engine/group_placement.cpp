// Each rule's placer (see group_placement.h).
#include "group_placement.h"

#include "balance_placer.h"
#include "greedy_placer.h"
#include "sklearn_placement.h"

// Only chooses the placer: groups, totals, order and hook are handed on as they came.
void place_groups(const group_counts& groups, const double* totals,
                  const int* order, int n_folds, placement_rule rule,
                  int* group_fold, const interrupt_hook& interrupt) {
    switch (rule) {
    case RULE_GREEDY:
        place_groups_by_overlap(groups, totals, order, n_folds, group_fold, interrupt);
        return;
    case RULE_SKLEARN:
        place_groups_as_sklearn(groups, totals, order, n_folds, group_fold, interrupt);
        return;
    default:
        // RULE_BALANCE and RULE_BALANCE_RELATIVE_TIES share this placer and differ only in the
        // flag; a value outside the enum would come here too, as plain balance.
        place_groups_by_balance(groups, totals, order, n_folds,
                                rule == RULE_BALANCE_RELATIVE_TIES, group_fold, interrupt);
        return;
    }
}
