// Checks of the group-level engine (src/group_engine.h) against the kernels
// that it replaces, and of the refinement (src/refine_folds.h) when it is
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
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>
#include "balance_score.h"
#include "fold_kernels.h"
#include "fuzz_hooks.h"
#include "fuzz_outcome.h"
#include "group_engine.h"
#ifdef QUORVEL_FUZZ_REFINE
#include "refine_folds.h"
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

// Bucketing takes ids from outside (R vectors, database results) and must
// refuse any id outside its range before writing a bucket; ids in range end
// in each group's offsets and the strata of its entries.
void check_engine_on_any_input(const fuzz_case& c) {
    if (c.n <= 0) return;
    check_default_order(c);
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
}
