// The estimates of work_bounds.h.
#include "work_bounds.h"

#include <algorithm>
#include <cstdio>

namespace {

double all_strata(const work_size& size) {
    double sum = 0.0;
    for (std::size_t v = 0; v < size.n_variables; ++v) {
        sum += static_cast<double>(size.n_strata[v]);
    }
    return sum;
}

// The strata of one group, summed over the variables: at most one stratum
// per observation in each variable, n / n_groups observations on average.
double group_strata(const work_size& size) {
    const double per_group = size.n / static_cast<double>(size.n_groups);
    double sum = 0.0;
    for (std::size_t v = 0; v < size.n_variables; ++v) {
        sum += std::min(per_group, static_cast<double>(size.n_strata[v]));
    }
    return sum;
}

// The first cause that applies: a variable whose strata look continuous,
// then folds far beyond the strata for "balance", else the whole size.
void name_cause(const work_size& size, cost_report& report) {
    const double many = many_strata_bound(size.n);
    for (std::size_t v = 0; v < size.n_variables; ++v) {
        if (static_cast<double>(size.n_strata[v]) > many) {
            report.cause = CAUSE_MANY_STRATA;
            report.variable = v;
            return;
        }
    }
    if (size.rule != RULE_GREEDY && all_strata(size) * 10 < size.n_folds) {
        report.cause = CAUSE_MANY_FOLDS;
    }
}

}  // namespace

double many_strata_bound(double n) { return std::max(20.0, n / 5); }

// Groups x folds x (the group's strata (x folds for "balance") + all strata).
double placement_steps(const work_size& size) {
    const double per_group = group_strata(size);
    const double strata = all_strata(size);
    const double per_fold = size.rule == RULE_GREEDY
                                ? per_group + strata
                                : per_group * size.n_folds + strata;
    return static_cast<double>(size.n_groups) * size.n_folds * per_fold;
}

// Counts and shares of strata x folds, and the scores of one group's strata
// in every fold.
double placement_table_bytes(const work_size& size) {
    double group = 0.0;
    for (std::size_t v = 0; v < size.n_variables; ++v) {
        group += std::min(size.n, static_cast<double>(size.n_strata[v]));
    }
    return 8 * static_cast<double>(size.n_folds) * (3 * all_strata(size) + group);
}

namespace {

// Which bound the figures of report exceed, the tables' first.
void mark_exceeded(cost_report& report, double max_steps, double max_table_bytes) {
    if (report.table_bytes > max_table_bytes) {
        report.exceeded = BOUND_TABLE_BYTES;
        report.limit = max_table_bytes;
    } else if (report.steps > max_steps) {
        report.exceeded = BOUND_STEPS;
        report.limit = max_steps;
    }
}

}  // namespace

cost_report placement_cost(const work_size& size, double max_steps,
                           double max_table_bytes) {
    cost_report report = {BOUND_NONE, placement_steps(size),
                          placement_table_bytes(size), 0.0, CAUSE_GENERIC, 0};
    mark_exceeded(report, max_steps, max_table_bytes);
    name_cause(size, report);
    return report;
}

cost_report repeat_cost(const work_size& size, double n_repeats,
                        double max_steps, double max_table_bytes) {
    cost_report report = {BOUND_NONE, 0.0, 0.0, 0.0, CAUSE_GENERIC, 0};
    if (n_repeats == 1) return report;
    report.table_bytes = n_repeats * (4 * size.n + 64);
    work_size fitting = size;
    if (static_cast<std::size_t>(fitting.n_folds) > fitting.n_groups) {
        fitting.n_folds = static_cast<int>(fitting.n_groups);
    }
    report.steps = n_repeats * placement_steps(fitting);
    mark_exceeded(report, max_steps, max_table_bytes);
    return report;
}

void require_placement_cost(const work_size& size, double max_steps,
                            double max_table_bytes) {
    const cost_report report = placement_cost(size, max_steps, max_table_bytes);
    if (report.exceeded == BOUND_NONE) return;
    char message[200];
    if (report.exceeded == BOUND_TABLE_BYTES) {
        std::snprintf(message, sizeof message,
                      "the placement would need tables of %.3g bytes (limit %.3g)",
                      report.table_bytes, report.limit);
    } else {
        std::snprintf(message, sizeof message,
                      "the placement would need about %.3g steps (limit %.3g)",
                      report.steps, report.limit);
    }
    throw engine_too_costly(message, report);
}
