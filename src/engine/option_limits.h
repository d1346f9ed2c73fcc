// The options a caller passes to the engine: their valid values, their
// limits and the checks. The glues' hosts word the errors; the rules live
// here only.
#ifndef QUORVEL_OPTION_LIMITS_H
#define QUORVEL_OPTION_LIMITS_H

#include <cstddef>
#include <string>
#include "group_placement.h"

// The placement methods a caller may name, the default first.
const std::size_t n_placement_methods = 2;
extern const char* const placement_method_names[n_placement_methods];

// The rule of a method's name; false for a name that is none of them.
bool placement_rule_named(const std::string& name, placement_rule* rule);

// Whether a rule is one that a caller may ask for by name.
bool placement_rule_public(placement_rule rule);

// size_tolerance (engine_options): the refinement itself may move fold
// sizes 1 % of the mean apart, so no bound below that; infinity for none.
const double min_size_tolerance = 0.01;
bool size_tolerance_valid(double tolerance);

// As many folds as groups: each group is a fold of its own, and no order of
// placement changes which groups share a fold (so repeats cannot differ).
bool one_group_per_fold(int n_folds, std::size_t n_groups);

// A bound on steps or table bytes: a positive number, infinity for none.
bool cost_bound_valid(double bound);

#endif
