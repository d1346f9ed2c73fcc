// The default placement from several refined starts (see default_placement.h).
#include "default_placement.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>
#include "fold_shares.h"
#include "group_orders.h"
#include "group_placement.h"
#include "refine_folds.h"
#include "scratch_memory.h"
#include "size_repair.h"

namespace {

struct start_result {
    scratch_vector<int> fold;
    double criterion;
    double size_range;
    double placed_range;  // before the refinement
    bool at_floor;        // every stratum's fold counts differ by at most 1
    placement_rule rule;  // of the placement, which sets the refinement's bounds
};

// The range of fold sizes of an assignment.
double size_range(const group_counts& groups, int n_folds,
                  const group_kinds& kinds, const scratch_vector<int>& fold) {
    std::vector<double> size(static_cast<std::size_t>(n_folds), 0.0);
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        size[static_cast<std::size_t>(fold[g])] += kinds.size[kinds.kind[g]];
    }
    const auto extremes = std::minmax_element(size.begin(), size.end());
    return *extremes.second - *extremes.first;
}

// The criterion and the range of fold sizes of an assignment whose fold
// shares are given.
void evaluate(const group_counts& groups, int n_folds, const group_kinds& kinds,
              const fold_shares& shares, start_result& result) {
    result.criterion = shares.criterion;
    result.at_floor = shares_at_floor(shares);
    result.size_range = size_range(groups, n_folds, kinds, result.fold);
}

// The same, counting the folds.
void evaluate(const group_counts& groups, const double* totals, int n_folds,
              const group_kinds& kinds, start_result& result) {
    fold_shares shares;
    init_fold_shares(groups, totals, static_cast<std::size_t>(n_folds),
                     result.fold.data(), shares);
    evaluate(groups, n_folds, kinds, shares, result);
}

// Refines a placement and evaluates the result.
start_result refine_start(const group_counts& groups, const double* totals,
                          int n_folds, scratch_vector<int> placed, placement_rule rule,
                          const group_kinds& kinds, const interrupt_hook& interrupt) {
    start_result result;
    result.fold = std::move(placed);
    result.rule = rule;
    result.placed_range = size_range(groups, n_folds, kinds, result.fold);
    // A placement at the floor is one the refinement leaves as it is: its
    // evaluation is already the result's.
    fold_shares shares;
    init_fold_shares(groups, totals, static_cast<std::size_t>(n_folds),
                     result.fold.data(), shares);
    if (shares_at_floor(shares)) {
        result.criterion = shares.criterion;
        result.at_floor = true;
        result.size_range = result.placed_range;
        return result;
    }
    // The refinement leaves the shares as those of its result.
    refine_folds(groups, n_folds, refine_limits_for(groups, n_folds, rule), kinds,
                 result.fold.data(), shares, interrupt);
    evaluate(groups, n_folds, kinds, shares, result);
    return result;
}

// Refines a refined start on within a wider range of fold sizes.
void refine_within(const group_counts& groups, const double* totals, int n_folds,
                   const group_kinds& kinds, double size_range, start_result& result,
                   const interrupt_hook& interrupt) {
    fold_shares shares;
    init_fold_shares(groups, totals, static_cast<std::size_t>(n_folds),
                     result.fold.data(), shares);
    refine_limits limits = refine_limits_for(groups, n_folds, result.rule);
    limits.size_range = size_range;
    refine_folds(groups, n_folds, limits, kinds, result.fold.data(), shares, interrupt);
    evaluate(groups, n_folds, kinds, shares, result);
}

// A refined start whose sizes lie further apart than allowed_range, brought
// within it by the moves and swaps that cost the least balance
// (size_repair.h) and refined there; false when the repair does not get
// there.
bool repair_start(const group_counts& groups, const double* totals, int n_folds,
                  const group_kinds& kinds, double allowed_range, const start_result& start,
                  start_result& result, const interrupt_hook& interrupt) {
    result.fold = start.fold;
    result.rule = start.rule;
    fold_shares shares;
    init_fold_shares(groups, totals, static_cast<std::size_t>(n_folds), result.fold.data(),
                     shares);
    refine_limits limits = refine_limits_for(groups, n_folds, start.rule);
    if (!repair_size_range(groups, n_folds, kinds, allowed_range, limits.max_work,
                           result.fold.data(), shares, interrupt)) {
        return false;
    }
    result.placed_range = size_range(groups, n_folds, kinds, result.fold);
    limits.size_range = allowed_range;
    refine_folds(groups, n_folds, limits, kinds, result.fold.data(), shares, interrupt);
    evaluate(groups, n_folds, kinds, shares, result);
    return true;
}

scratch_vector<int> placement(const group_counts& groups, const double* totals, int n_folds,
                           const int* order, placement_rule rule,
                           const interrupt_hook& interrupt) {
    scratch_vector<int> fold(groups.n_groups, 0);
    place_groups(groups, totals, order, n_folds, rule, fold.data(), interrupt);
    return fold;
}

bool better(const start_result& a, const start_result& b) {
    if (a.criterion != b.criterion) return a.criterion < b.criterion;
    return a.size_range < b.size_range;
}

// The start kept among results: the lowest criterion among those whose range
// of fold sizes is at most allowed_range (every one when it is negative;
// `reference` always is), equal criteria going to the narrower range, then to
// the earlier start.
std::size_t best_start(const std::vector<start_result>& results, std::size_t reference,
                       double allowed_range) {
    std::size_t best = reference;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (allowed_range >= 0.0 && results[i].size_range > allowed_range) continue;
        if (i < best ? !better(results[best], results[i]) : better(results[i], results[best])) {
            best = i;
        }
    }
    return best;
}

// Every start of a lower criterion than the best within the bound, but with
// sizes beyond it, repaired into the bound: one more start each.
void add_repaired_starts(const group_counts& groups, const double* totals, int n_folds,
                         const group_kinds& kinds, std::size_t reference, double bound,
                         std::vector<start_result>& results, const interrupt_hook& interrupt) {
    const double bar = results[best_start(results, reference, bound)].criterion;
    const std::size_t n_starts = results.size();
    for (std::size_t i = 0; i < n_starts; ++i) {
        if (results[i].size_range <= bound || !(results[i].criterion < bar)) continue;
        start_result repaired;
        if (repair_start(groups, totals, n_folds, kinds, bound, results[i], repaired,
                         interrupt)) {
            results.push_back(std::move(repaired));
        }
    }
}

// The strata of every variable pooled into one (each stratum weighing
// alike): the groups and their kinds as one variable.
struct pooled_strata {
    group_counts groups;
    group_kinds kinds;
};

pooled_strata pool_strata(const group_counts& groups, const group_kinds& kinds) {
    pooled_strata pooled;
    pooled.groups = groups;
    pooled.groups.variable_first = nullptr;
    pooled_group_kinds(kinds, variable_count(groups), pooled.kinds);
    return pooled;
}

// Refined starts of the pooled strata in a given order, evaluated on them,
// for the pooled default to take instead of placing and refining them again
// (null where not computed).
struct known_starts {
    const int* order = nullptr;
    std::unique_ptr<start_result> balance;
    std::unique_ptr<start_result> greedy;
};

// Several variables: the starts of one variable on the pooled strata, each
// refined so, exactly as the default places and refines the pooled strata
// (spread_order: null unless in the default order). Returned are the two of
// the lowest criterion with each variable weighing alike, best first. Stops
// at a start at the floor. The balance and greedy starts go to `known` too.
std::vector<start_result> best_pooled_starts(const group_counts& groups, const double* totals,
                                             int n_folds, const pooled_strata& pooled,
                                             const int* order, const int* spread_order,
                                             const scratch_vector<int>& greedy,
                                             const group_kinds& kinds, known_starts& known,
                                             const interrupt_hook& interrupt) {
    known.order = order;
    std::vector<start_result> starts;
    const auto add = [&](scratch_vector<int> placed, placement_rule rule,
                         std::unique_ptr<start_result>* keep_known) {
        start_result result;
        result.fold = std::move(placed);
        result.rule = rule;
        if (keep_known != nullptr) {
            result.placed_range = size_range(pooled.groups, n_folds, pooled.kinds, result.fold);
        }
        refine_folds(pooled.groups, totals, n_folds,
                     refine_limits_for(pooled.groups, n_folds, rule), pooled.kinds,
                     result.fold.data(), interrupt);
        if (keep_known != nullptr) {
            keep_known->reset(new start_result(result));
            evaluate(pooled.groups, totals, n_folds, pooled.kinds, **keep_known);
        }
        evaluate(groups, totals, n_folds, kinds, result);
        starts.push_back(std::move(result));
        return starts.back().at_floor;
    };
    if (!add(placement(pooled.groups, totals, n_folds, order, RULE_BALANCE, interrupt),
             RULE_BALANCE, &known.balance) &&
        !add(greedy, RULE_GREEDY, &known.greedy) && spread_order != nullptr) {
        add(placement(pooled.groups, totals, n_folds, spread_order, RULE_BALANCE_RELATIVE_TIES,
                      interrupt),
            RULE_BALANCE, nullptr);
    }
    std::vector<start_result> best;
    while (best.size() < 2 && !starts.empty()) {
        const std::size_t i = best_start(starts, 0, -1.0);
        best.push_back(std::move(starts[i]));
        starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return best;
}

scratch_vector<int> search_placement(const group_counts& groups, const double* totals,
                                     int n_folds, const int* order, bool default_order,
                                     double size_tolerance, const group_kinds& kinds,
                                     const known_starts* known,
                                     const interrupt_hook& interrupt);

// Several variables: the default's folds for the pooled strata, as the
// default places the pooled counts themselves (in their own default order,
// under the same size tolerance), taking the known starts where that order
// is theirs.
scratch_vector<int> pooled_default(const pooled_strata& pooled, const double* totals,
                                   int n_folds, const int* order, bool default_order,
                                   double size_tolerance, const known_starts& known,
                                   const interrupt_hook& interrupt) {
    const std::size_t n_groups = pooled.groups.n_groups;
    scratch_vector<int> pooled_order(order, order + n_groups);
    if (default_order) {
        kind_placement_order(pooled.groups, totals, n_folds, pooled.kinds, pooled_order.data(),
                             interrupt);
    }
    const bool same_order = known.order != nullptr &&
        std::equal(pooled_order.begin(), pooled_order.end(), known.order);
    return search_placement(pooled.groups, totals, n_folds, pooled_order.data(), default_order,
                            size_tolerance, pooled.kinds, same_order ? &known : nullptr,
                            interrupt);
}

// The default's search (default_placement.h); known: refined starts of these
// groups in this order, or null. Returns the kept start's folds.
scratch_vector<int> search_placement(const group_counts& groups, const double* totals,
                                     int n_folds, const int* order, bool default_order,
                                     double size_tolerance, const group_kinds& kinds,
                                     const known_starts* known,
                                     const interrupt_hook& interrupt) {
    const bool several = groups.variable_first != nullptr;
    double total = 0.0;
    for (std::size_t s = 0; s < size_strata_end(groups); ++s) total += totals[s];
    const double one_percent = 0.01 * total / static_cast<double>(n_folds);
    // Fold sizes this far apart are always allowed (infinity: any).
    const double tolerated = size_tolerance * total / static_cast<double>(n_folds);
    // At the floor no start can lower the criterion: a start there (with one
    // variable, with sizes within the tolerance, which every bound on the
    // sizes allows) is kept without the others.
    const auto at_floor = [&](const start_result& result) {
        return result.at_floor && (several || result.size_range <= tolerated);
    };

    // The rule of fewest overlaps goes first: it costs a fraction of the
    // balance rule's square roots, and its refined start reaches the floor
    // on most data with many small groups, where no start can do better.
    // It sums over every stratum of every variable: its placement is the
    // same with the strata pooled.
    scratch_vector<int> greedy;
    start_result greedy_start;
    if (known != nullptr && known->greedy) {
        greedy_start = *known->greedy;
    } else {
        greedy = placement(groups, totals, n_folds, order, RULE_GREEDY, interrupt);
        greedy_start = refine_start(groups, totals, n_folds, greedy, RULE_GREEDY, kinds, interrupt);
    }
    if (at_floor(greedy_start)) return std::move(greedy_start.fold);
    // Otherwise the balance rule's start leads, as the reference of ties.
    std::vector<start_result> results;
    if (known != nullptr && known->balance) {
        results.push_back(*known->balance);
    } else {
        results.push_back(refine_start(
            groups, totals, n_folds,
            placement(groups, totals, n_folds, order, RULE_BALANCE, interrupt), RULE_BALANCE,
            kinds, interrupt));
    }
    if (at_floor(results.back())) return std::move(results.back().fold);
    results.push_back(std::move(greedy_start));
    scratch_vector<int> spread_order;
    if (default_order) {
        spread_order.resize(groups.n_groups);
        spread_placement_order(groups, spread_order.data(), interrupt);
    }
    std::size_t reference = 0;
    if (several) {
        // The two best of the pooled starts, refined with each variable
        // weighing alike (the others seldom win after it).
        const pooled_strata pooled = pool_strata(groups, kinds);
        known_starts pooled_known;
        for (start_result& start :
             best_pooled_starts(groups, totals, n_folds, pooled, order,
                                default_order ? spread_order.data() : nullptr, greedy, kinds,
                                pooled_known, interrupt)) {
            results.push_back(refine_start(groups, totals, n_folds, std::move(start.fold),
                                           start.rule, kinds, interrupt));
        }
        // And the pooled strata's own default, refined so too: the result
        // is never behind pooling the variables into one.
        results.push_back(refine_start(groups, totals, n_folds,
                                       pooled_default(pooled, totals, n_folds, order,
                                                      default_order, size_tolerance,
                                                      pooled_known, interrupt),
                                       RULE_BALANCE, kinds, interrupt));
    } else if (default_order) {
        results.push_back(refine_start(
            groups, totals, n_folds,
            placement(groups, totals, n_folds, spread_order.data(), RULE_SKLEARN, interrupt),
            RULE_BALANCE, kinds, interrupt));
        reference = 2;
    }

    // With one variable, starts whose sizes lie further apart than the
    // reference placement's (or the tolerance) do not compete: the default's
    // bound, 1 % of the mean fold size, or a wider one.
    const double default_range =
        several ? -1.0 : std::max(results[reference].placed_range, one_percent);
    const double allowed_range =
        several || std::isinf(tolerated) ? -1.0
                                         : std::max(results[reference].placed_range, tolerated);
    const bool wider = !several && (allowed_range < 0.0 || allowed_range > default_range);
    if (!several) {
        // The starts before the reference were refined within their own
        // range of sizes: where the reference's is wider, they are refined
        // on within it, and may so spread the strata better and still
        // compete. Under a wider bound the starts as they were compete too.
        for (std::size_t i = 0; i < reference; ++i) {
            if (results[i].at_floor ||
                std::max(results[i].placed_range, one_percent) >= default_range) {
                continue;
            }
            if (wider) results.push_back(results[i]);
            refine_within(groups, totals, n_folds, kinds, default_range, results[i], interrupt);
        }
        add_repaired_starts(groups, totals, n_folds, kinds, reference, default_range, results,
                            interrupt);
        // A wider finite bound gets the same search within it; so it never
        // keeps a higher criterion than the default's bound.
        if (wider && allowed_range >= 0.0) {
            const std::size_t n_starts = results.size();
            for (std::size_t i = 0; i < n_starts; ++i) {
                if (i == reference || results[i].at_floor ||
                    results[i].size_range >= allowed_range) {
                    continue;
                }
                start_result widened = results[i];
                refine_within(groups, totals, n_folds, kinds, allowed_range, widened, interrupt);
                results.push_back(std::move(widened));
            }
            add_repaired_starts(groups, totals, n_folds, kinds, reference, allowed_range,
                                results, interrupt);
        }
    }
    return std::move(results[best_start(results, reference, allowed_range)].fold);
}

}  // namespace

void default_placement(const group_counts& groups, const double* totals, int n_folds,
                       const int* order, bool default_order, double size_tolerance,
                       const group_kinds& kinds, int* group_fold,
                       const interrupt_hook& interrupt) {
    const scratch_vector<int> fold = search_placement(groups, totals, n_folds, order,
                                                      default_order, size_tolerance, kinds,
                                                      nullptr, interrupt);
    std::copy(fold.begin(), fold.end(), group_fold);
}
