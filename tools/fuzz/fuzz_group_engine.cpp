// Checks of the group-level engine (src/engine/group_placement.h) against the kernels
// that it replaces, and of the refinement (src/engine/refine_folds.h) when it is
// built too (QUORVEL_FUZZ_REFINE). Compiled by run_fuzz.sh only when the
// package sources implement the engine.
//
// For any input, bucketing must refuse ids out of range without writing, and
// bucket ids in range by group; the default order must sort any sizes and
// rss. For one valid input (see fuzz_hooks.h)
// the engine must:
// - compress the rows, and the same counts given as weighted cells in another
//   order with 1-based ids, into one and the same form, equal to a direct
//   tally, with the stratum totals of that tally;
// - give each group its size and the residual sum of squares of the
//   statistics kernel, to the last bit, and the default placement order
//   (larger groups first, then larger rss, then smaller id);
// - place the groups, in the order of their ids and in the default order,
//   into the folds of the dense std-balance kernel ("balance") and of the
//   greedy RSS kernel ("greedy") given the groups relabelled by placement.
// With the engine's entry (fold_engine.h, QUORVEL_FUZZ_ENTRY), for any input
// the entry refuses what it must (engine_input_error) and otherwise gives
// whole folds in range; for a valid input, with a second stratification
// variable drawn from the order keys:
// - one variable through the entry gives the folds of the steps above;
// - a variable given twice gives the "balance" placement of it once;
// - two variables place as a dense reference places them (fixed order);
// - the cells of two variables give the folds of their rows;
// - refinement of two variables never raises their criterion, keeps fold
//   sizes (rows) within bound, and is deterministic.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>
#include "balance_score.h"
#include "fold_choice.h"
#include "fold_kernels.h"
#include "fuzz_hooks.h"
#include "fuzz_outcome.h"
#include "build_group_counts.h"
#include "group_orders.h"
#include "group_placement.h"
#ifdef QUORVEL_FUZZ_REFINE
#include "refine_folds.h"
#endif
#ifdef QUORVEL_FUZZ_ENTRY
#include "fold_engine.h"
#endif

namespace {

// The compressed counts of a group_counts view, with their storage.
struct compressed_counts {
    std::vector<std::size_t> first;
    std::vector<int> stratum;
    std::vector<double> count;
    group_counts view;
};

void compress(const int* stratum, const int* group, const double* weight,
              std::size_t n, int id_base, std::size_t n_groups,
              std::size_t n_strata, compressed_counts& out) {
    out.first.assign(n_groups + 1, 0);
    out.stratum.assign(std::max<std::size_t>(n, 1), -1);
    std::vector<double> bucket_weight(weight ? std::max<std::size_t>(n, 1) : 0);
    FUZZ_REQUIRE(bucket_by_group(stratum, group, weight, n, id_base, n_groups, n_strata,
                                 out.first.data(), out.stratum.data(),
                                 weight ? bucket_weight.data() : nullptr),
                 "ids in range refused");
    const std::size_t entries =
        count_group_entries(out.first.data(), out.stratum.data(), n_groups, n_strata);
    out.count.assign(std::max<std::size_t>(entries, 1), 0.0);
    compress_group_entries(out.first.data(), out.stratum.data(),
                           weight ? bucket_weight.data() : nullptr, n_groups,
                           n_strata, out.count.data());
    out.stratum.resize(entries);
    out.count.resize(entries);
    out.view = {n_groups, n_strata, out.first.data(), out.stratum.data(), out.count.data()};
}

bool same_compressed(const compressed_counts& a, const compressed_counts& b) {
    return a.first == b.first && a.stratum == b.stratum && a.count == b.count;
}

// Rows of the input with the groups relabelled by their placement rank,
// sorted by rank (stable), as the R side hands them to the greedy kernel.
struct ranked_rows {
    std::vector<int> strata, rank_of_row, row;
};

ranked_rows rows_by_rank(const fuzz_case& c, const std::vector<int>& rank) {
    ranked_rows r;
    r.row.resize(c.n);
    std::iota(r.row.begin(), r.row.end(), 0);
    std::stable_sort(r.row.begin(), r.row.end(),
                     [&](int a, int b) { return rank[c.group[a]] < rank[c.group[b]]; });
    for (int i : r.row) {
        r.strata.push_back(c.strata[i]);
        r.rank_of_row.push_back(rank[c.group[i]]);
    }
    return r;
}

// The folds of the engine for one placement order, against both kernels.
void check_placement(const fuzz_case& c, const compressed_counts& counts,
                     const std::vector<double>& totals, const std::vector<int>& order,
                     std::vector<int>& balance_fold) {
    const std::size_t n_groups = counts.view.n_groups;
    std::vector<int> rank(n_groups);
    for (std::size_t p = 0; p < n_groups; ++p) rank[order[p]] = static_cast<int>(p);

    balance_fold.assign(n_groups, -1);
    place_groups(counts.view, totals.data(), order.data(), c.n_folds, RULE_BALANCE,
                 balance_fold.data());
    std::vector<int> relabelled(c.n), fold(c.n);
    for (int i = 0; i < c.n; ++i) relabelled[i] = rank[c.group[i]];
    FUZZ_REQUIRE(stratified_group_cv_Velkora(c.strata.data(), relabelled.data(), c.n,
                                             c.n_folds, fold.data()) == STATUS_OK,
                 "dense kernel fails on a valid input");
    for (int i = 0; i < c.n; ++i) {
        FUZZ_REQUIRE(balance_fold[c.group[i]] == fold[i], "engine balance folds differ");
    }

    std::vector<int> greedy_fold(n_groups, -1);
    place_groups(counts.view, totals.data(), order.data(), c.n_folds, RULE_GREEDY,
                 greedy_fold.data());
    const ranked_rows rows = rows_by_rank(c, rank);
    FUZZ_REQUIRE(stratified_group_cv_RSS(rows.strata.data(), rows.rank_of_row.data(), c.n,
                                         c.n_folds, fold.data()) == STATUS_OK,
                 "greedy kernel fails on a valid input");
    for (int j = 0; j < c.n; ++j) {
        FUZZ_REQUIRE(greedy_fold[c.group[rows.row[j]]] == fold[j], "engine greedy folds differ");
    }
}

#ifdef QUORVEL_FUZZ_REFINE
// The balance criterion of a placement, with the kernels' arithmetic.
double criterion(const compressed_counts& counts, const std::vector<double>& totals,
                 const std::vector<int>& group_fold, int n_folds) {
    const std::size_t n_strata = counts.view.n_strata;
    std::vector<double> share(n_strata * n_folds, 0.0), sd(n_strata);
    for (std::size_t g = 0; g < counts.view.n_groups; ++g) {
        for (std::size_t e = counts.first[g]; e < counts.first[g + 1]; ++e) {
            share[group_fold[g] * n_strata + counts.stratum[e]] += counts.count[e];
        }
    }
    for (std::size_t i = 0; i < share.size(); ++i) share[i] /= totals[i % n_strata];
    for (std::size_t s = 0; s < n_strata; ++s) {
        sd[s] = sample_sd(share.data() + s, n_folds, n_strata);
    }
    return pairwise_sum(sd.data(), n_strata, 1) / static_cast<double>(n_strata);
}

std::vector<double> fold_sizes(const compressed_counts& counts,
                               const std::vector<int>& group_fold, int n_folds) {
    std::vector<double> size(n_folds, 0.0);
    for (std::size_t g = 0; g < counts.view.n_groups; ++g) {
        for (std::size_t e = counts.first[g]; e < counts.first[g + 1]; ++e) {
            size[group_fold[g]] += counts.count[e];
        }
    }
    return size;
}

// Refinement keeps folds in range, never raises the criterion, never empties
// a fold, keeps the spread of fold sizes within the larger of the placement's
// and 1 % of the mean size, and gives the same result every time.
void check_refinement(const fuzz_case& c, const compressed_counts& counts,
                      const std::vector<double>& totals, const std::vector<int>& placed) {
    std::vector<int> refined(placed), again(placed);
    FUZZ_REQUIRE(refine_folds(counts.view, totals.data(), c.n_folds, refined.data()) >= 0,
                 "negative number of refinement passes");
    refine_folds(counts.view, totals.data(), c.n_folds, again.data());
    FUZZ_REQUIRE(refined == again, "refinement is not deterministic");
    for (int f : refined) FUZZ_REQUIRE(f >= 0 && f < c.n_folds, "refined fold out of range");

    const double before = criterion(counts, totals, placed, c.n_folds);
    const double after = criterion(counts, totals, refined, c.n_folds);
    FUZZ_REQUIRE(!(after > before + 1e-12), "refinement raises the criterion");

    const std::vector<double> size_before = fold_sizes(counts, placed, c.n_folds);
    const std::vector<double> size_after = fold_sizes(counts, refined, c.n_folds);
    for (int k = 0; k < c.n_folds; ++k) {
        FUZZ_REQUIRE(size_before[k] == 0.0 || size_after[k] > 0.0, "refinement empties a fold");
    }
    auto spread = [](const std::vector<double>& s) {
        return *std::max_element(s.begin(), s.end()) - *std::min_element(s.begin(), s.end());
    };
    const double mean_size = static_cast<double>(c.n) / c.n_folds;
    FUZZ_REQUIRE(spread(size_after) <= std::max(spread(size_before), 0.01 * mean_size) + 1e-9,
                 "refinement widens the spread of fold sizes");
}
#endif

}  // namespace

namespace {

// The default order of arbitrary groups: sizes from the ids, small and above
// the engine's counting table (2^16), with many ties in size and in rss.
void check_default_order(const fuzz_case& c) {
    const std::size_t n_groups = c.strata.size();
    std::vector<double> size(n_groups), rss(n_groups);
    for (std::size_t g = 0; g < n_groups; ++g) {
        size[g] = static_cast<double>((static_cast<unsigned>(c.group[g]) % 4) * 40000u +
                                      (static_cast<unsigned>(c.order_key[g]) % 8));
        rss[g] = static_cast<double>(static_cast<unsigned>(c.strata[g]) % 5) * 0.25;
    }
    std::vector<int> order(n_groups, -1), expected(n_groups);
    default_placement_order(size.data(), rss.data(), n_groups, order.data());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        if (size[a] != size[b]) return size[a] > size[b];
        return rss[a] > rss[b];
    });
    FUZZ_REQUIRE(order == expected, "default order of arbitrary groups differs");
}

}  // namespace


#ifdef QUORVEL_FUZZ_ENTRY
namespace {

engine_options entry_options(int n_folds, placement_rule rule, bool refine,
                             const int* order = nullptr) {
    engine_options options = {n_folds, rule, order, refine, no_interrupt, 0};
    return options;
}

// Two variables: the input's strata and a second one from the order keys,
// made dense so that every stratum occurs.
struct two_variables {
    std::vector<int> second;
    std::size_t n_strata[2];
    const int* strata[2];
};

void make_two_variables(const fuzz_case& c, std::size_t n_first, two_variables& v) {
    v.second.resize(c.n);
    for (int i = 0; i < c.n; ++i) {
        v.second[i] = static_cast<int>(static_cast<unsigned>(c.order_key[i]) % 5u);
    }
    make_dense(v.second);
    v.n_strata[0] = n_first;
    v.n_strata[1] = static_cast<std::size_t>(largest_id(v.second, c.n)) + 1;
    v.strata[0] = c.strata.data();
    v.strata[1] = v.second.data();
}

// Dense reference of the balance criterion and placement with several
// variables: every score recomputed from the whole fold table.
struct dense_reference {
    std::size_t n_groups, n_strata, n_folds, n_variables;
    std::vector<std::size_t> variable_first;
    std::vector<double> unit;    // group g, stratum s at g * S + s
    std::vector<double> totals;

    double criterion(const std::vector<double>& fold_count) const {
        std::vector<double> row(n_folds), sd(n_strata);
        for (std::size_t s = 0; s < n_strata; ++s) {
            for (std::size_t k = 0; k < n_folds; ++k) {
                row[k] = fold_count[k * n_strata + s] / totals[s];
            }
            sd[s] = sample_sd(row.data(), n_folds, 1);
        }
        return balance_criterion(sd.data(), n_strata,
                                 n_variables > 1 ? variable_first.data() : nullptr,
                                 n_variables);
    }

    double criterion_of(const std::vector<int>& group_fold) const {
        std::vector<double> fold_count(n_folds * n_strata, 0.0);
        for (std::size_t g = 0; g < n_groups; ++g) {
            for (std::size_t s = 0; s < n_strata; ++s) {
                fold_count[group_fold[g] * n_strata + s] += unit[g * n_strata + s];
            }
        }
        return criterion(fold_count);
    }

    double rows_of(const double* counts) const {
        double rows = 0.0;
        for (std::size_t s = 0; s < variable_first[1]; ++s) rows += counts[s];
        return rows;
    }

    // "balance" in the order of the group ids.
    std::vector<int> place_balance() const {
        std::vector<double> fold_count(n_folds * n_strata, 0.0);
        std::vector<int> group_fold(n_groups);
        for (std::size_t g = 0; g < n_groups; ++g) {
            const double* u = &unit[g * n_strata];
            fold_choice best = {0, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::infinity()};
            for (std::size_t k = 0; k < n_folds; ++k) {
                double* column = &fold_count[k * n_strata];
                for (std::size_t s = 0; s < n_strata; ++s) column[s] += u[s];
                const double primary = criterion(fold_count);
                for (std::size_t s = 0; s < n_strata; ++s) column[s] -= u[s];
                offer_candidate(best, static_cast<int>(k), primary, rows_of(column));
            }
            group_fold[g] = best.fold;
            double* column = &fold_count[static_cast<std::size_t>(best.fold) * n_strata];
            for (std::size_t s = 0; s < n_strata; ++s) column[s] += u[s];
        }
        return group_fold;
    }
};

dense_reference make_reference(const fuzz_case& c, const two_variables& v, int n_folds) {
    dense_reference r;
    r.n_groups = static_cast<std::size_t>(c.group.back()) + 1;
    r.n_variables = 2;
    r.variable_first = {0, v.n_strata[0], v.n_strata[0] + v.n_strata[1]};
    r.n_strata = r.variable_first[2];
    r.n_folds = static_cast<std::size_t>(n_folds);
    r.unit.assign(r.n_groups * r.n_strata, 0.0);
    r.totals.assign(r.n_strata, 0.0);
    for (int i = 0; i < c.n; ++i) {
        for (std::size_t var = 0; var < 2; ++var) {
            const std::size_t s = r.variable_first[var] + static_cast<std::size_t>(v.strata[var][i]);
            r.unit[static_cast<std::size_t>(c.group[i]) * r.n_strata + s] += 1.0;
            r.totals[s] += 1.0;
        }
    }
    return r;
}

void check_entry_on_valid_input(const fuzz_case& c, const compressed_counts& counts,
                                const std::vector<double>& totals) {
    const std::size_t n_groups = counts.view.n_groups;
    const std::size_t n_strata = counts.view.n_strata;
    const int* one[1] = {c.strata.data()};
    const engine_rows rows1 = {c.strata.size(), 1, one, &n_strata, c.group.data(), n_groups};
    two_variables v;
    make_two_variables(c, n_strata, v);
    const engine_rows rows2 = {c.strata.size(), 2, v.strata, v.n_strata, c.group.data(), n_groups};
    const int* twice[2] = {c.strata.data(), c.strata.data()};
    const std::size_t twice_strata[2] = {n_strata, n_strata};
    const engine_rows rows_twice = {c.strata.size(), 2, twice, twice_strata, c.group.data(),
                                    n_groups};

    // More folds than groups: the entry refuses, whatever the rule.
    if (static_cast<std::size_t>(c.n_folds) > n_groups) {
        for (placement_rule rule : {RULE_BALANCE, RULE_GREEDY}) {
            std::vector<int> entry(n_groups, -1);
            bool refused = false;
            try {
                engine_row_group_folds(rows1, entry_options(c.n_folds, rule, true), entry.data());
            } catch (const engine_input_error&) {
                refused = true;
            }
            FUZZ_REQUIRE(refused, "more folds than groups are not refused");
        }
        return;
    }
    // As many folds as groups: each group is a fold of its own, group g in
    // fold g, or the i-th group of a caller's order in fold i, whatever the
    // rule, the refinement and the number of variables.
    if (static_cast<std::size_t>(c.n_folds) == n_groups) {
        std::vector<int> by_id(n_groups), reversed(n_groups), in_reverse(n_groups);
        for (std::size_t g = 0; g < n_groups; ++g) {
            by_id[g] = static_cast<int>(g);
            reversed[g] = static_cast<int>(n_groups - 1 - g);
            in_reverse[n_groups - 1 - g] = static_cast<int>(g);
        }
        for (placement_rule rule : {RULE_BALANCE, RULE_GREEDY}) {
            for (bool refine : {false, true}) {
                std::vector<int> one_var(n_groups, -1), two_vars(n_groups, -1),
                    ordered(n_groups, -1);
                engine_row_group_folds(rows1, entry_options(c.n_folds, rule, refine),
                                       one_var.data());
                engine_row_group_folds(rows2, entry_options(c.n_folds, rule, refine),
                                       two_vars.data());
                engine_row_group_folds(rows1, entry_options(c.n_folds, rule, refine,
                                                            reversed.data()),
                                       ordered.data());
                FUZZ_REQUIRE(one_var == by_id && two_vars == by_id,
                             "as many folds as groups: a group not in its own fold");
                FUZZ_REQUIRE(ordered == in_reverse,
                             "as many folds as groups: the caller's order not kept");
            }
        }
        return;
    }
    const dense_reference reference = make_reference(c, v, c.n_folds);

    // The cells of the two variables, last group first, 0-based global strata.
    std::vector<int> cell_group, cell_stratum;
    std::vector<double> cell_count;
    for (std::size_t g = n_groups; g-- > 0;) {
        for (std::size_t s = 0; s < reference.n_strata; ++s) {
            const double count = reference.unit[g * reference.n_strata + s];
            if (count == 0.0) continue;
            cell_group.push_back(static_cast<int>(g));
            cell_stratum.push_back(static_cast<int>(s));
            cell_count.push_back(count);
        }
    }
    const engine_cells cells2 = {cell_count.size(), cell_group.data(), cell_stratum.data(),
                                 cell_count.data(), n_groups, 2, v.n_strata};

    std::vector<int> by_id(n_groups);
    std::iota(by_id.begin(), by_id.end(), 0);
    for (placement_rule rule : {RULE_BALANCE, RULE_GREEDY}) {
        for (bool refine : {false, true}) {
            // One variable: the steps of the engine by hand.
            std::vector<int> direct(n_groups), entry(n_groups, -1), row_fold(c.n, -1);
            std::vector<double> size(n_groups), rss(n_groups);
            std::vector<int> order(n_groups);
            group_size_rss(counts.view, totals.data(), c.n_folds, size.data(), rss.data());
            default_placement_order(size.data(), rss.data(), n_groups, order.data());
            place_groups(counts.view, totals.data(), order.data(), c.n_folds, rule, direct.data());
#ifdef QUORVEL_FUZZ_REFINE
            if (refine) {
                refine_folds(counts.view, totals.data(), c.n_folds,
                             refine_limits_for(counts.view, c.n_folds, rule), direct.data());
            }
#endif
            const engine_options options = entry_options(c.n_folds, rule, refine);
            engine_row_group_folds(rows1, options, entry.data());
            if (rule == RULE_BALANCE && refine) {
                // The default keeps the best of several refined starts, one of
                // them these steps: its folds need not be theirs.
                for (int f : entry) FUZZ_REQUIRE(f >= 0 && f < c.n_folds, "fold out of range");
#ifdef QUORVEL_FUZZ_REFINE
                // A wider bound on the fold sizes keeps the default's search:
                // never a higher criterion.
                const double at_default = criterion(counts, totals, entry, c.n_folds);
                for (double tolerance : {0.3, std::numeric_limits<double>::infinity()}) {
                    engine_options wider = options;
                    wider.size_tolerance = tolerance;
                    std::vector<int> folds(n_groups, -1);
                    engine_row_group_folds(rows1, wider, folds.data());
                    for (int f : folds) FUZZ_REQUIRE(f >= 0 && f < c.n_folds, "fold out of range");
                    FUZZ_REQUIRE(!(criterion(counts, totals, folds, c.n_folds) > at_default + 1e-12),
                                 "a wider size tolerance raises the criterion");
                }
#endif
                direct = entry;
            } else {
                FUZZ_REQUIRE(entry == direct, "entry folds of one variable differ from the steps");
            }
            engine_row_folds(rows1, options, row_fold.data(), 1);
            for (int i = 0; i < c.n; ++i) {
                FUZZ_REQUIRE(row_fold[i] == direct[c.group[i]] + 1, "entry row folds differ");
            }

            // Two variables: rows and cells alike, groups whole, in range.
            std::vector<int> two(n_groups, -1), from_cells(n_groups, -1);
            engine_row_group_folds(rows2, options, two.data());
            engine_cell_folds(cells2, options, from_cells.data());
            FUZZ_REQUIRE(two == from_cells, "cells of two variables place differently from rows");
            for (int f : two) FUZZ_REQUIRE(f >= 0 && f < c.n_folds, "fold out of range");

            if (!refine) {
                std::vector<int> fixed(n_groups, -1);
                const engine_options by_id_options = entry_options(c.n_folds, rule, false,
                                                                   by_id.data());
                engine_row_group_folds(rows2, by_id_options, fixed.data());
                if (rule == RULE_BALANCE) {
                    // The default order and the refinement's work bounds see
                    // twice the entries: the placement alone, in one order.
                    std::vector<int> doubled(n_groups, -1), once(n_groups, -1);
                    engine_row_group_folds(rows_twice, by_id_options, doubled.data());
                    engine_row_group_folds(rows1, by_id_options, once.data());
                    FUZZ_REQUIRE(doubled == once, "a variable given twice places differently");
                    FUZZ_REQUIRE(fixed == reference.place_balance(),
                                 "two variables place differently from the dense reference");
                }
#ifdef QUORVEL_FUZZ_REFINE
                std::vector<int> refined(fixed), again(fixed);
                compressed_counts both;
                std::vector<int> bucket_strata(c.n * 2);
                both.first.assign(n_groups + 1, 0);
                both.stratum.assign(std::max<std::size_t>(c.n * 2, 1), 0);
                const int zero_bases[2] = {0, 0};
                const row_id_bases bases = {0, zero_bases};
                FUZZ_REQUIRE(bucket_variables_by_group(v.strata, 2, reference.variable_first.data(),
                                                       c.group.data(), c.n, bases, n_groups,
                                                       both.first.data(), both.stratum.data()),
                             "ids of two variables refused");
                const std::size_t entries = count_group_entries(
                    both.first.data(), both.stratum.data(), n_groups, reference.n_strata);
                both.count.assign(std::max<std::size_t>(entries, 1), 0.0);
                compress_group_entries(both.first.data(), both.stratum.data(), nullptr, n_groups,
                                       reference.n_strata, both.count.data());
                const group_counts view = {n_groups, reference.n_strata, both.first.data(),
                                           both.stratum.data(), both.count.data(), 2,
                                           reference.variable_first.data()};
                const refine_limits limits = refine_limits_for(view, c.n_folds, rule);
                refine_folds(view, reference.totals.data(), c.n_folds, limits, refined.data());
                refine_folds(view, reference.totals.data(), c.n_folds, limits, again.data());
                FUZZ_REQUIRE(refined == again, "refinement of two variables is not deterministic");
                FUZZ_REQUIRE(!(reference.criterion_of(refined) >
                               reference.criterion_of(fixed) + 1e-12),
                             "refinement raises the criterion of two variables");
                std::vector<double> size_before(c.n_folds, 0.0), size_after(c.n_folds, 0.0);
                for (int i = 0; i < c.n; ++i) {
                    size_before[fixed[c.group[i]]] += 1.0;
                    size_after[refined[c.group[i]]] += 1.0;
                }
                auto spread = [](const std::vector<double>& x) {
                    return *std::max_element(x.begin(), x.end()) -
                           *std::min_element(x.begin(), x.end());
                };
                FUZZ_REQUIRE(spread(size_after) <=
                                 std::max(spread(size_before), 0.01 * c.n / c.n_folds) + 1e-9,
                             "refinement of two variables widens the spread of fold sizes");
#endif
            }
        }
    }
}

// Any input through the entry: ids as they come, 16 groups, 8 and 4 strata.
// It either refuses the input with engine_input_error or gives every group
// a fold in range; nothing else leaves it.
void check_entry_on_any_input(const fuzz_case& c) {
    const std::size_t n = c.strata.size();
    std::vector<int> second(n);
    for (std::size_t i = 0; i < n; ++i) second[i] = c.order_key[i] % 5;
    const int* strata[2] = {c.strata.data(), second.data()};
    const std::size_t n_strata[2] = {8, 4};
    const int id_base = c.n_folds & 1;
    for (std::size_t variables = 1; variables <= 2; ++variables) {
        const engine_rows rows = {n, variables, strata, n_strata, c.group.data(), 16};
        std::vector<int> group_fold(16, -1);
        engine_options options = entry_options(c.n_folds, RULE_BALANCE, true);
        options.id_base = id_base;
        bool refused = false;
        try {
            engine_row_group_folds(rows, options, group_fold.data());
        } catch (const engine_input_error&) {
            refused = true;
        }
        if (refused) {
            FUZZ_REQUIRE(std::all_of(group_fold.begin(), group_fold.end(),
                                     [](int f) { return f == -1; }),
                         "group folds written for refused input");
        } else {
            for (int f : group_fold) FUZZ_REQUIRE(f >= 0 && f < c.n_folds, "entry fold out of range");
        }
        // The same ids read from first ids of their own: the groups' shifted
        // by a constant give the same folds, or the same refusal.
        const int shift = static_cast<int>(c.n_folds % 7) - 3;
        std::vector<int> shifted(c.group);
        for (int& g : shifted) {
            g = static_cast<int>(static_cast<unsigned>(g) + static_cast<unsigned>(shift));
        }
        const int first_id[3] = {id_base + shift, id_base, id_base};
        engine_rows based = {n, variables, strata, n_strata, shifted.data(), 16};
        based.first_id = first_id;
        std::vector<int> based_fold(16, -1);
        bool based_refused = false;
        try {
            engine_row_group_folds(based, options, based_fold.data());
        } catch (const engine_input_error&) {
            based_refused = true;
        }
        FUZZ_REQUIRE(based_refused == refused && (refused || based_fold == group_fold),
                     "ids read from their own first id place differently");
    }
}

}  // namespace
#endif

// Bucketing takes ids from outside (R vectors, database results) and must
// refuse any id outside its range before writing a bucket; ids in range end
// in each group's offsets and the strata of its entries.
void check_engine_on_any_input(const fuzz_case& c) {
    if (c.n <= 0) return;
    check_default_order(c);
#ifdef QUORVEL_FUZZ_ENTRY
    check_entry_on_any_input(c);
#endif
    const std::size_t n = c.strata.size();
    const std::size_t n_groups = 16, n_strata = 8;
    const int id_base = c.n_folds & 1;
    bool in_range = true;
    std::vector<std::size_t> size(n_groups, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const long long g = static_cast<long long>(c.group[i]) - id_base;
        const long long s = static_cast<long long>(c.strata[i]) - id_base;
        if (g < 0 || g >= static_cast<long long>(n_groups) || s < 0 ||
            s >= static_cast<long long>(n_strata)) {
            in_range = false;
        } else {
            ++size[g];
        }
    }
    std::vector<std::size_t> first(n_groups + 1);
    std::vector<int> bucket(n, -7);
    const bool accepted = bucket_by_group(c.strata.data(), c.group.data(), nullptr, n, id_base,
                                          n_groups, n_strata, first.data(), bucket.data(),
                                          nullptr);
    FUZZ_REQUIRE(accepted == in_range, "bucketing accepts ids out of range or refuses good ones");
    if (!accepted) {
        FUZZ_REQUIRE(std::all_of(bucket.begin(), bucket.end(), [](int b) { return b == -7; }),
                     "bucket written for refused ids");
        return;
    }
    FUZZ_REQUIRE(first[0] == 0, "offsets do not start at 0");
    std::vector<std::size_t> strata_seen(n_groups * n_strata, 0);
    for (std::size_t g = 0; g < n_groups; ++g) {
        FUZZ_REQUIRE(first[g + 1] - first[g] == size[g], "bucket offsets differ from the sizes");
        for (std::size_t e = first[g]; e < first[g + 1]; ++e) {
            FUZZ_REQUIRE(bucket[e] >= 0 && bucket[e] < static_cast<int>(n_strata),
                         "bucketed stratum out of range");
            ++strata_seen[g * n_strata + bucket[e]];
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t& seen = strata_seen[(c.group[i] - id_base) * n_strata + (c.strata[i] - id_base)];
        FUZZ_REQUIRE(seen > 0, "bucketed strata differ from the rows");
        --seen;
    }
}

void check_group_engine(const fuzz_case& c, const std::vector<int>& dense_fold,
                        const std::vector<int>& rss_fold) {
    const std::size_t n = c.strata.size();
    const std::size_t n_groups = static_cast<std::size_t>(c.group.back()) + 1;
    const std::size_t n_strata = static_cast<std::size_t>(largest_id(c.strata, c.n)) + 1;

    // A direct tally, and the same counts as weighted cells with 1-based ids,
    // the last group first.
    std::vector<double> tally(n_groups * n_strata, 0.0), totals_direct(n_strata, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        tally[c.group[i] * n_strata + c.strata[i]] += 1.0;
        totals_direct[c.strata[i]] += 1.0;
    }
    std::vector<int> cell_group, cell_stratum;
    std::vector<double> cell_count;
    for (std::size_t g = n_groups; g-- > 0;) {
        for (std::size_t s = 0; s < n_strata; ++s) {
            if (tally[g * n_strata + s] == 0.0) continue;
            cell_group.push_back(static_cast<int>(g) + 1);
            cell_stratum.push_back(static_cast<int>(s) + 1);
            cell_count.push_back(tally[g * n_strata + s]);
        }
    }

    compressed_counts rows, cells;
    compress(c.strata.data(), c.group.data(), nullptr, n, 0, n_groups, n_strata, rows);
    compress(cell_stratum.data(), cell_group.data(), cell_count.data(), cell_count.size(), 1,
             n_groups, n_strata, cells);
    FUZZ_REQUIRE(same_compressed(rows, cells), "rows and weighted cells compress differently");
    FUZZ_REQUIRE(rows.first[0] == 0 && rows.first[n_groups] == cell_count.size(),
                 "compressed offsets do not span the entries");
    for (std::size_t g = 0; g < n_groups; ++g) {
        std::size_t e = rows.first[g];
        for (std::size_t s = 0; s < n_strata; ++s) {
            if (tally[g * n_strata + s] == 0.0) continue;
            FUZZ_REQUIRE(e < rows.first[g + 1] && rows.stratum[e] == static_cast<int>(s) &&
                             rows.count[e] == tally[g * n_strata + s],
                         "compressed counts differ from the tally");
            ++e;
        }
        FUZZ_REQUIRE(e == rows.first[g + 1], "extra compressed entries");
    }

    std::vector<double> totals(n_strata, -1.0);
    stratum_totals(rows.view, totals.data());
    FUZZ_REQUIRE(totals == totals_direct, "stratum totals differ");

    // Sizes and rss against the statistics kernel (one value per run).
    std::vector<double> size(n_groups), rss(n_groups);
    group_size_rss(rows.view, totals.data(), c.n_folds, size.data(), rss.data());
    std::vector<double> k_rss(n), k_neg_size(n), k_neg_dot(n), k_min_key(n);
    FUZZ_REQUIRE(set_RSS_stats(c.strata.data(), c.group.data(), c.group.data(), c.n,
                               c.n_folds, k_rss.data(), k_neg_size.data(), k_neg_dot.data(),
                               k_min_key.data()) == STATUS_OK,
                 "statistics kernel fails on a valid input");
    for (std::size_t i = 0; i < n; ++i) {
        const int g = c.group[i];
        FUZZ_REQUIRE(std::memcmp(&rss[g], &k_rss[i], sizeof(double)) == 0, "engine rss differs");
        FUZZ_REQUIRE(size[g] == -k_neg_size[i], "engine group size differs");
    }

    std::vector<int> order(n_groups, -1), expected_order(n_groups);
    default_placement_order(size.data(), rss.data(), n_groups, order.data());
    std::iota(expected_order.begin(), expected_order.end(), 0);
    std::stable_sort(expected_order.begin(), expected_order.end(), [&](int a, int b) {
        if (size[a] != size[b]) return size[a] > size[b];
        return rss[a] > rss[b];
    });
    FUZZ_REQUIRE(order == expected_order, "engine default order differs");

    std::vector<int> by_id(n_groups), placed;
    std::iota(by_id.begin(), by_id.end(), 0);
    std::vector<int> group_fold(n_groups, -1);
    place_groups(rows.view, totals.data(), by_id.data(), c.n_folds, RULE_BALANCE,
                 group_fold.data());
    for (std::size_t i = 0; i < n; ++i) {
        FUZZ_REQUIRE(group_fold[c.group[i]] == dense_fold[i], "engine balance folds differ");
    }
    place_groups(rows.view, totals.data(), by_id.data(), c.n_folds, RULE_GREEDY,
                 group_fold.data());
    for (std::size_t i = 0; i < n; ++i) {
        FUZZ_REQUIRE(group_fold[c.group[i]] == rss_fold[i], "engine greedy folds differ");
    }
    check_placement(c, rows, totals, order, placed);
#ifdef QUORVEL_FUZZ_REFINE
    check_refinement(c, rows, totals, placed);
#endif
#ifdef QUORVEL_FUZZ_ENTRY
    check_entry_on_valid_input(c, rows, totals);
#endif
}
