// The default placement from several refined starts (see best_placement.h).
#include "best_placement.h"

#include <algorithm>
#include <vector>
#include "fold_shares.h"
#include "refine_folds.h"

namespace {

struct start_result {
    std::vector<int> fold;
    double criterion;
    double size_range;
    double placed_range;  // before the refinement
};

// The range of fold sizes of an assignment.
double size_range(const group_counts& groups, int n_folds,
                  const group_kinds& kinds, const std::vector<int>& fold) {
    std::vector<double> size(static_cast<std::size_t>(n_folds), 0.0);
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        size[static_cast<std::size_t>(fold[g])] += kinds.size[kinds.kind[g]];
    }
    const auto extremes = std::minmax_element(size.begin(), size.end());
    return *extremes.second - *extremes.first;
}

// The criterion and the range of fold sizes of an assignment.
void evaluate(const group_counts& groups, const double* totals, int n_folds,
              const group_kinds& kinds, start_result& result) {
    fold_shares shares;
    init_fold_shares(groups, totals, static_cast<std::size_t>(n_folds),
                     result.fold.data(), shares);
    result.criterion = shares.criterion;
    result.size_range = size_range(groups, n_folds, kinds, result.fold);
}

// Places the groups by the rule in the order, refines them (first with the
// strata pooled when `pooled` is given), and evaluates the result.
start_result run_start(const group_counts& groups, const double* totals,
                       int n_folds, const int* order, placement_rule rule,
                       const group_kinds& kinds, const group_counts* pooled,
                       const group_kinds* pooled_kinds,
                       const interrupt_hook& interrupt) {
    start_result result;
    result.fold.assign(groups.n_groups, 0);
    const group_counts& placed_by = pooled != nullptr ? *pooled : groups;
    place_groups(placed_by, totals, order, n_folds, rule, result.fold.data(), interrupt);
    result.placed_range = size_range(groups, n_folds, kinds, result.fold);
    if (pooled != nullptr) {
        refine_folds(*pooled, totals, n_folds, refine_limits_for(*pooled, n_folds, rule),
                     *pooled_kinds, result.fold.data(), interrupt);
    }
    refine_folds(groups, totals, n_folds, refine_limits_for(groups, n_folds, rule),
                 kinds, result.fold.data(), interrupt);
    evaluate(groups, totals, n_folds, kinds, result);
    return result;
}

bool better(const start_result& a, const start_result& b) {
    if (a.criterion != b.criterion) return a.criterion < b.criterion;
    return a.size_range < b.size_range;
}

}  // namespace

void best_refined_placement(const group_counts& groups, const double* totals,
                            int n_folds, const int* order, bool default_order,
                            const group_kinds& kinds, int* group_fold,
                            const interrupt_hook& interrupt) {
    const bool several = groups.variable_first != nullptr;
    std::vector<int> spread_order;
    if (default_order) {
        spread_order.resize(groups.n_groups);
        spread_placement_order(groups, spread_order.data(), interrupt);
    }
    group_counts pooled = groups;
    pooled.variable_first = nullptr;
    group_kinds pooled_kinds;
    if (several) find_group_kinds(pooled, pooled_kinds, interrupt);

    struct start {
        const int* order;
        placement_rule rule;
    };
    std::vector<start> starts = {{order, RULE_BALANCE}, {order, RULE_GREEDY}};
    if (default_order) starts.push_back({spread_order.data(), RULE_BALANCE_RELATIVE_TIES});
    // The start whose range of fold sizes bounds the others' (one variable).
    const std::size_t reference = default_order ? 2 : 0;

    std::vector<start_result> results;
    for (const start& s : starts) {
        results.push_back(run_start(groups, totals, n_folds, s.order, s.rule, kinds,
                                    nullptr, nullptr, interrupt));
        if (several) {
            results.push_back(run_start(groups, totals, n_folds, s.order, s.rule, kinds,
                                        &pooled, &pooled_kinds, interrupt));
        }
    }

    double allowed_range = -1.0;  // none
    if (!several) {
        double total = 0.0;
        for (std::size_t s = 0; s < groups.n_strata; ++s) total += totals[s];
        allowed_range = std::max(results[reference].placed_range,
                                 0.01 * total / static_cast<double>(n_folds));
    }
    std::size_t best = reference;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (allowed_range >= 0.0 && results[i].size_range > allowed_range) continue;
        if (i < best ? !better(results[best], results[i]) : better(results[i], results[best])) {
            best = i;
        }
    }
    std::copy(results[best].fold.begin(), results[best].fold.end(), group_fold);
}
