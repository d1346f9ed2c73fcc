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

// Refines a placement (first with the strata pooled when `pooled` is given)
// and evaluates the result.
start_result refine_start(const group_counts& groups, const double* totals,
                          int n_folds, std::vector<int> placed, placement_rule rule,
                          const group_kinds& kinds, const group_counts* pooled,
                          const group_kinds* pooled_kinds,
                          const interrupt_hook& interrupt) {
    start_result result;
    result.fold = std::move(placed);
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

std::vector<int> placement(const group_counts& groups, const double* totals, int n_folds,
                           const int* order, placement_rule rule,
                           const interrupt_hook& interrupt) {
    std::vector<int> fold(groups.n_groups, 0);
    place_groups(groups, totals, order, n_folds, rule, fold.data(), interrupt);
    return fold;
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
    double total = 0.0;
    for (std::size_t s = 0; s < size_strata_end(groups); ++s) total += totals[s];
    const double one_percent = 0.01 * total / static_cast<double>(n_folds);

    std::vector<start_result> results;
    results.push_back(refine_start(groups, totals, n_folds,
                                   placement(groups, totals, n_folds, order, RULE_BALANCE, interrupt),
                                   RULE_BALANCE, kinds, nullptr, nullptr, interrupt));
    // At the floor no start can lower the criterion: with several variables,
    // or with sizes within 1 % of the mean fold size, the first is kept.
    const start_result& first = results.front();
    if (spread_at_floor(groups, n_folds, first.fold.data()) &&
        (several || first.size_range <= one_percent)) {
        std::copy(first.fold.begin(), first.fold.end(), group_fold);
        return;
    }
    // The rule of fewest overlaps sums over every stratum of every variable:
    // its placement is the same with the strata pooled.
    const std::vector<int> greedy =
        placement(groups, totals, n_folds, order, RULE_GREEDY, interrupt);
    results.push_back(refine_start(groups, totals, n_folds, greedy, RULE_GREEDY, kinds,
                                   nullptr, nullptr, interrupt));
    std::size_t reference = 0;
    std::vector<int> spread_order;
    if (default_order) {
        spread_order.resize(groups.n_groups);
        spread_placement_order(groups, spread_order.data(), interrupt);
    }
    if (several) {
        // The starts of one variable, on the strata pooled into one: each
        // refined so, then with each variable weighing alike.
        group_counts pooled = groups;
        pooled.variable_first = nullptr;
        group_kinds pooled_kinds;
        find_group_kinds(pooled, pooled_kinds, interrupt);
        results.push_back(refine_start(
            groups, totals, n_folds,
            placement(pooled, totals, n_folds, order, RULE_BALANCE, interrupt),
            RULE_BALANCE, kinds, &pooled, &pooled_kinds, interrupt));
        results.push_back(refine_start(groups, totals, n_folds, greedy, RULE_GREEDY, kinds,
                                       &pooled, &pooled_kinds, interrupt));
        if (default_order) {
            results.push_back(refine_start(
                groups, totals, n_folds,
                placement(pooled, totals, n_folds, spread_order.data(),
                          RULE_BALANCE_RELATIVE_TIES, interrupt),
                RULE_BALANCE, kinds, &pooled, &pooled_kinds, interrupt));
        }
    } else if (default_order) {
        results.push_back(refine_start(
            groups, totals, n_folds,
            placement(groups, totals, n_folds, spread_order.data(),
                      RULE_BALANCE_RELATIVE_TIES, interrupt),
            RULE_BALANCE, kinds, nullptr, nullptr, interrupt));
        reference = 2;
    }

    // With one variable, starts whose sizes lie further apart than the
    // reference placement's (or 1 % of the mean fold size) do not compete.
    const double allowed_range =
        several ? -1.0 : std::max(results[reference].placed_range, one_percent);
    std::size_t best = reference;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (allowed_range >= 0.0 && results[i].size_range > allowed_range) continue;
        if (i < best ? !better(results[best], results[i]) : better(results[i], results[best])) {
            best = i;
        }
    }
    std::copy(results[best].fold.begin(), results[best].fold.end(), group_fold);
}
