// Refinement by moves and swaps (see refine_folds.h).
//
// Trials run on kinds of groups (group_kinds.h): which group of a kind
// changes fold does not matter to the criterion, so the search keeps, per
// kind, how many of its groups each fold holds, and picks the groups only at
// the end. A pass tries, for every kind in turn, to move one of its groups
// from each fold to the best other fold, repeating while that lowers the
// criterion; then to swap groups of two kinds between the best pair of folds,
// for every kind and the kinds that follow it in a window. Passes repeat until
// one finds nothing, the work allowed is spent, or every stratum is spread as
// evenly as whole counts allow (the floor of the criterion: nothing to gain).
#include "refine_folds.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "fold_shares.h"
#include "group_kinds.h"
#include "kind_folds.h"

namespace {

const std::size_t no_fold = static_cast<std::size_t>(-1);

struct refinement {
    const group_kinds& kinds;
    fold_shares& shares;
    std::size_t n_folds;
    kind_folds folds;                  // the kinds' folds, the folds' sizes and groups
    std::size_t largest[3];            // folds of the largest sizes, largest first
    std::size_t smallest[3];           // and of the smallest, smallest first
    double max_range;                  // bound on the range of fold sizes
    double scan_work;                  // folds and entries scanned between trials
    double max_work;                   // bound on scan_work + shares.work
    std::vector<std::size_t> folds_u, folds_v;  // scratch: folds holding a kind
    std::vector<int> swap_stratum;     // scratch: a swap's transfer
    std::vector<double> swap_delta;
    std::size_t above_floor;           // strata whose fold counts differ by more than 1
    interrupt_poll poll;
    double polled_work;                // work when the hook was last polled

    refinement(const group_kinds& k, fold_shares& s, const interrupt_hook& interrupt)
        : kinds(k), shares(s), poll(interrupt), polled_work(0.0) {}
};

// Whether the search is over: the work allowed is spent, or every stratum
// is spread as evenly as whole counts allow (its fold counts differ by at
// most 1), where no transfer can lower the criterion. Polls the hook every
// so much work.
bool spent(refinement& r) {
    const double work = r.scan_work + r.shares.work;
    if (work - r.polled_work >= static_cast<double>(interrupt_poll::default_interval)) {
        r.polled_work = work;
        r.poll.now();
    }
    return work >= r.max_work || r.above_floor == 0;
}

// Whether stratum s's fold counts differ by more than 1.
bool above_floor(refinement& r, std::size_t s) {
    const std::size_t K = r.n_folds;
    const double* count = &r.shares.count[s * K];
    double low = count[0], high = count[0];
    for (std::size_t k = 1; k < K; ++k) {
        low = std::min(low, count[k]);
        high = std::max(high, count[k]);
    }
    r.scan_work += static_cast<double>(K);
    return high - low > 1.0;
}

// The three largest and three smallest fold sizes (fewer with fewer folds):
// enough to know the extremes of the others when two folds change.
void rank_sizes(refinement& r) {
    const std::vector<double>& size = r.folds.size;
    for (int i = 0; i < 3; ++i) r.largest[i] = r.smallest[i] = no_fold;
    for (std::size_t k = 0; k < r.n_folds; ++k) {
        std::size_t x = k, y = k;
        for (int i = 0; i < 3; ++i) {
            if (r.largest[i] == no_fold || size[x] > size[r.largest[i]]) std::swap(x, r.largest[i]);
            if (x == no_fold) break;
        }
        for (int i = 0; i < 3; ++i) {
            if (r.smallest[i] == no_fold || size[y] < size[r.smallest[i]]) std::swap(y, r.smallest[i]);
            if (y == no_fold) break;
        }
    }
}

// The first fold of a ranking other than a and b, or no_fold.
std::size_t first_other(const std::size_t* ranking, std::size_t a, std::size_t b) {
    for (int i = 0; i < 3; ++i) {
        if (ranking[i] != a && ranking[i] != b) return ranking[i];
    }
    return no_fold;
}

// Whether the fold sizes stay within the bound when `moved` observations
// (negative in some swaps) leave fold `from` for fold `to`.
bool sizes_allow(const refinement& r, std::size_t from, std::size_t to, double moved) {
    const std::vector<double>& size = r.folds.size;
    const double new_from = size[from] - moved, new_to = size[to] + moved;
    double high = std::max(new_from, new_to), low = std::min(new_from, new_to);
    const std::size_t large = first_other(r.largest, from, to);
    const std::size_t small = first_other(r.smallest, from, to);
    if (large != no_fold) high = std::max(high, size[large]);
    if (small != no_fold) low = std::min(low, size[small]);
    return high - low <= r.max_range;
}

// The transfer's counts into the shares; the caller shifts the kinds' groups.
void apply(refinement& r, const transfer& t) {
    for (std::size_t i = 0; i < t.n; ++i) {
        r.above_floor -= above_floor(r, static_cast<std::size_t>(t.stratum[i])) ? 1 : 0;
    }
    apply_transfer(r.shares, t);
    for (std::size_t i = 0; i < t.n; ++i) {
        r.above_floor += above_floor(r, static_cast<std::size_t>(t.stratum[i])) ? 1 : 0;
    }
}

// Position of the lowest set bit of x (x != 0).
int lowest_bit(std::uint64_t x) {
#if defined(__GNUC__)
    return __builtin_ctzll(x);
#else
    int k = 0;
    while (!(x & 1u)) {
        x >>= 1;
        ++k;
    }
    return k;
#endif
}

// The folds holding a group of kind u, in increasing order.
void folds_holding(refinement& r, std::size_t u, std::vector<std::size_t>& folds) {
    folds.clear();
    const std::size_t words = r.folds.words;
    for (std::size_t w = 0; w < words; ++w) {
        for (std::uint64_t bits = r.folds.holding[u * words + w]; bits != 0; bits &= bits - 1) {
            folds.push_back(w * 64 + static_cast<std::size_t>(lowest_bit(bits)));
        }
    }
    r.scan_work += static_cast<double>(words + folds.size());
}

// Moves a group of kind u out of fold a into the fold that lowers the
// criterion most, if any does. Never takes the last group of a fold.
bool move_group(refinement& r, std::size_t u, std::size_t a) {
    const std::size_t K = r.n_folds;
    if (r.folds.held[u * K + a] == 0 || r.folds.members[a] < 2 || spent(r)) return false;
    const group_kinds& kinds = r.kinds;
    transfer t = kind_transfer(kinds, u, a, 0);
    std::size_t best = no_fold;
    double bar = r.shares.criterion, criterion;
    for (std::size_t b = 0; b < K; ++b) {
        if (b == a || !sizes_allow(r, a, b, kinds.size[u])) continue;
        t.to = b;
        if (transfer_lowers(r.shares, t, bar, criterion)) {
            best = b;
            bar = criterion;
        }
    }
    if (best == no_fold) return false;
    t.to = best;
    apply(r, t);
    shift_kind(r.folds, kinds, u, a, best);
    rank_sizes(r);
    return true;
}

bool move_pass(refinement& r) {
    bool improved = false;
    for (std::size_t u = 0; u < r.kinds.n_kinds && !spent(r); ++u) {
        for (std::size_t a = 0; a < r.n_folds; ++a) {
            while (move_group(r, u, a)) improved = true;
        }
        r.scan_work += static_cast<double>(r.n_folds);
    }
    return improved;
}

// The counts that go from the fold of a group of kind u to the fold of a
// group of kind v when the two swap: c_u - c_v, zero entries left out.
void swap_transfer(refinement& r, std::size_t u, std::size_t v, transfer& t) {
    const group_kinds& kinds = r.kinds;
    swap_difference(kinds, u, v, r.swap_stratum, r.swap_delta, t);
    r.scan_work += static_cast<double>(kinds.first[u + 1] - kinds.first[u] +
                                       kinds.first[v + 1] - kinds.first[v]);
}

// Swaps a group of kind u with a group of kind v between the pair of folds
// that lowers the criterion most, if any does.
bool swap_groups(refinement& r, std::size_t u, std::size_t v, transfer& t) {
    const double moved = r.kinds.size[u] - r.kinds.size[v];
    std::size_t best_a = no_fold, best_b = no_fold;
    double bar = r.shares.criterion, criterion;
    if (spent(r)) return false;
    folds_holding(r, u, r.folds_u);
    folds_holding(r, v, r.folds_v);
    for (std::size_t a : r.folds_u) {
        for (std::size_t b : r.folds_v) {
            if (b == a || !sizes_allow(r, a, b, moved)) continue;
            t.from = a;
            t.to = b;
            if (transfer_lowers(r.shares, t, bar, criterion)) {
                best_a = a;
                best_b = b;
                bar = criterion;
            }
        }
    }
    if (best_a == no_fold) return false;
    t.from = best_a;
    t.to = best_b;
    apply(r, t);
    shift_kind(r.folds, r.kinds, u, best_a, best_b);
    shift_kind(r.folds, r.kinds, v, best_b, best_a);
    rank_sizes(r);
    return true;
}

// Whether a group of kind u and one of kind v lie in different folds: unless
// both kinds lie in one and the same fold only.
bool apart(refinement& r, std::size_t u, std::size_t v) {
    const std::size_t words = r.folds.words;
    r.scan_work += static_cast<double>(words);
    const std::uint64_t* fu = &r.folds.holding[u * words];
    const std::uint64_t* fv = &r.folds.holding[v * words];
    std::size_t n_set = 0;
    for (std::size_t w = 0; w < words; ++w) {
        if (fu[w] != fv[w]) return true;
        if (fu[w] != 0) n_set += (fu[w] & (fu[w] - 1)) != 0 ? 2 : 1;
    }
    return n_set > 1;
}

bool swap_pass(refinement& r, std::size_t window) {
    bool improved = false;
    transfer t = {nullptr, nullptr, 0, 0, 0};
    const std::size_t n_kinds = r.kinds.n_kinds;
    for (std::size_t u = 0; u < n_kinds && !spent(r); ++u) {
        const std::size_t last = std::min(n_kinds - 1, u + window);
        for (std::size_t v = u + 1; v <= last; ++v) {
            if (!apart(r, u, v)) continue;
            swap_transfer(r, u, v, t);
            while (swap_groups(r, u, v, t)) improved = true;
        }
    }
    return improved;
}

// Number of kinds that follow each kind as swap partners, so that one swap
// pass costs about a quarter of the work allowed: with o folds holding a kind
// on average, a pair of kinds costs a scan of the folds and about o^2 trials,
// most of them turned down on their estimate.
std::size_t swap_window(const refinement& r) {
    const std::size_t n_kinds = r.kinds.n_kinds, K = r.n_folds;
    if (n_kinds < 2) return 0;
    double occupied = 0.0;
    for (std::size_t i = 0; i < n_kinds * K; ++i) occupied += r.folds.held[i] > 0 ? 1.0 : 0.0;
    const double per_kind = occupied / static_cast<double>(n_kinds);
    const double entries = static_cast<double>(r.kinds.first[n_kinds]) /
                           static_cast<double>(n_kinds);
    const double pair_work = (per_kind * per_kind + 1.0) * 2.0 * entries +
                             2.0 * per_kind + 3.0 * static_cast<double>(r.folds.words);
    const double window = std::floor(r.max_work / 4.0 /
                                     (static_cast<double>(n_kinds) * pair_work));
    if (window >= static_cast<double>(n_kinds - 1)) return n_kinds - 1;
    return window < 1.0 ? 1 : static_cast<std::size_t>(window);
}

}  // namespace

double refine_table_bytes(std::size_t n_kinds, std::size_t n_strata, int n_folds) {
    const double K = static_cast<double>(n_folds);
    const double words = std::ceil(K / 64.0);
    // Groups of each kind per fold and the set of folds holding each kind;
    // fold counts, shares and the floor test's counts of strata x folds.
    return 8.0 * static_cast<double>(n_kinds) * (K + words) +
           8.0 * static_cast<double>(n_strata) * (3.0 * K + 2.0);
}

refine_limits refine_limits_for(const group_counts& groups, int n_folds,
                                placement_rule rule) {
    const double K = static_cast<double>(n_folds);
    const double entries = static_cast<double>(groups.first[groups.n_groups]);
    // The placement scores K folds for every group: by balance it reads K
    // shares per entry and S deviations, each of them cheaper than a unit
    // here; by fewest overlaps one count per entry.
    const double work = rule != RULE_GREEDY
        ? 0.2 * K * (K * entries + static_cast<double>(groups.n_groups * groups.n_strata))
        : 1.0 * K * entries;
    refine_limits limits = {100, std::max(work, 5e6), 0.0};
    return limits;
}

int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, int* group_fold) {
    return refine_folds(groups, totals, n_folds,
                        refine_limits_for(groups, n_folds, RULE_BALANCE), group_fold);
}

int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, const refine_limits& limits, int* group_fold) {
    return refine_folds(groups, totals, n_folds, limits, group_fold, no_interrupt);
}

int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, const refine_limits& limits, int* group_fold,
                 const interrupt_hook& interrupt) {
    if (n_folds < 2 || groups.n_groups < 2 || groups.n_strata == 0 ||
        limits.max_passes < 1) return 0;
    // At the floor already, the search has nothing to gain: the kinds need
    // not be found.
    fold_shares shares;
    init_fold_shares(groups, totals, static_cast<std::size_t>(n_folds), group_fold, shares);
    if (shares_at_floor(shares)) return 0;
    group_kinds kinds;
    find_group_kinds(groups, kinds, interrupt);
    return refine_folds(groups, totals, n_folds, limits, kinds, group_fold, interrupt);
}

int refine_folds(const group_counts& groups, const double* totals,
                 int n_folds, const refine_limits& limits,
                 const group_kinds& kinds, int* group_fold,
                 const interrupt_hook& interrupt) {
    if (n_folds < 2 || groups.n_groups < 2 || groups.n_strata == 0 ||
        limits.max_passes < 1) return 0;
    fold_shares shares;
    init_fold_shares(groups, totals, static_cast<std::size_t>(n_folds), group_fold, shares);
    return refine_folds(groups, n_folds, limits, kinds, group_fold, shares, interrupt);
}

int refine_folds(const group_counts& groups, int n_folds,
                 const refine_limits& limits, const group_kinds& kinds,
                 int* group_fold, fold_shares& shares,
                 const interrupt_hook& interrupt) {
    if (n_folds < 2 || groups.n_groups < 2 || groups.n_strata == 0 ||
        limits.max_passes < 1) return 0;
    if (shares_at_floor(shares)) return 0;
    const std::size_t K = static_cast<std::size_t>(n_folds);
    const double* totals = shares.totals;
    refinement r(kinds, shares, interrupt);
    r.n_folds = K;
    r.shares.work = 0.0;  // the bound counts this refinement's trials only
    count_kind_folds(kinds, K, group_fold, r.folds);
    // Observations: the totals of variable 0's strata.
    double total = 0.0;
    for (std::size_t s = 0; s < size_strata_end(groups); ++s) total += totals[s];
    rank_sizes(r);
    r.max_range = std::max({r.folds.size[r.largest[0]] - r.folds.size[r.smallest[0]],
                            0.01 * total / static_cast<double>(K), limits.size_range});
    r.scan_work = 0.0;
    r.max_work = limits.max_work;
    r.above_floor = 0;
    for (std::size_t s = 0; s < groups.n_strata; ++s) r.above_floor += above_floor(r, s) ? 1 : 0;

    const std::size_t window = swap_window(r);
    int passes = 0;
    while (passes < limits.max_passes && !spent(r)) {
        ++passes;
        bool improved = move_pass(r);
        improved = swap_pass(r, window) || improved;
        if (!improved) break;
    }
    assign_groups_to_folds(kinds, r.folds, group_fold);
    return passes;
}
