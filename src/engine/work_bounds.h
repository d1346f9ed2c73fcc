// Bounds on the work and memory of one placement, estimated ahead of any
// allocation, and the cost of repeats. Placing a group scores every fold:
// "balance" recomputes, for each fold, the shares of the group's strata
// across all folds and averages over all strata; "greedy" sums the group's
// counts against each fold and, on near ties, runs over all strata. One step
// of the estimates takes about 1 to 6 ns.
//
// The estimates count the strata of each stratification variable, never the
// joint cells of the variables. The engine decides what is too costly and
// names the cause; each glue's host words the message.
#ifndef QUORVEL_WORK_BOUNDS_H
#define QUORVEL_WORK_BOUNDS_H

#include <cstddef>
#include "engine_error.h"
#include "group_placement.h"

// The bounds a caller gets unless it asks for others (infinity for none).
const double default_max_steps = 5e10;
const double default_max_table_bytes = 2147483648.0;  // 2^31

// More strata than this among n observations look like a continuous
// variable or an id, not classes: on average fewer than five observations
// per stratum.
double many_strata_bound(double n);

// The size of one placement: n observations in n_groups groups, the strata
// of each of n_variables variables, n_folds folds and the rule.
struct work_size {
    double n;
    std::size_t n_groups;
    std::size_t n_variables;
    const std::size_t* n_strata;
    int n_folds;
    placement_rule rule;
};

double placement_steps(const work_size& size);
double placement_table_bytes(const work_size& size);

// The estimates against the bounds. exceeded: BOUND_TABLE_BYTES when the
// tables exceed max_table_bytes, else BOUND_STEPS when the steps exceed
// max_steps, else BOUND_NONE. cause and variable as in cost_report.
cost_report placement_cost(const work_size& size, double max_steps,
                           double max_table_bytes);

// All n_repeats placements together: their fold ids (n_repeats x n int32)
// against max_table_bytes first, then their steps against max_steps
// (exceeded BOUND_TABLE_BYTES or BOUND_STEPS; steps and table_bytes hold
// the repeats' figures). One repeat costs nothing beyond its placement.
cost_report repeat_cost(const work_size& size, double n_repeats,
                        double max_steps, double max_table_bytes);

// Throws engine_too_costly, carrying the report, when placement_cost()
// exceeds a bound.
void require_placement_cost(const work_size& size, double max_steps,
                            double max_table_bytes);

#endif
