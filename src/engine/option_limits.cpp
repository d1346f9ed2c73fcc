// The checks of option_limits.h.
#include "option_limits.h"

// The order matters: placement_rule_named() ties index 0 to balance and index 1 to greedy.
const char* const placement_method_names[n_placement_methods] = {"balance", "greedy"};

bool placement_rule_named(const std::string& name, placement_rule* rule) {
    if (name == placement_method_names[0]) {
        *rule = RULE_BALANCE;
        return true;
    }
    if (name == placement_method_names[1]) {
        *rule = RULE_GREEDY;
        return true;
    }
    // *rule is left as it was for an unknown name.
    return false;
}

bool placement_rule_public(placement_rule rule) {
    return rule == RULE_BALANCE || rule == RULE_GREEDY;
}

// NaN fails every comparison, so it is refused too.
bool size_tolerance_valid(double tolerance) { return tolerance >= min_size_tolerance; }

// Zero and NaN fail the comparison, infinity passes.
bool cost_bound_valid(double bound) { return bound > 0.0; }

bool one_group_per_fold(int n_folds, std::size_t n_groups) {
    // The sign is tested before the cast, which would turn a negative n_folds into a huge count.
    return n_folds >= 1 && static_cast<std::size_t>(n_folds) == n_groups;
}
