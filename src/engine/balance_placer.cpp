// "balance": the fold that minimises the mean over strata of the standard
// deviation of the stratum's shares across folds.
//
// The shares are kept row by row (share_rows.h). The K candidates of a row
// are scored side by side (candidate_lanes.h): each candidate's sums run
// over the row in the same order and with the same operations as
// sample_sd() and pairwise_sum() (balance_score.h), so every score has the
// bits of the row-level routines, while the K independent chains keep the
// processor busy.
#include "balance_placer.h"

#include <cstddef>
#include <limits>
#include <vector>

#include "candidate_lanes.h"
#include "fold_choice.h"
#include "placement_loop.h"
#include "share_rows.h"

namespace {

#if defined(__clang__)
// The kernels' loops carry the unroll hint of the fixed widths (fixed_width.h);
// with a number of folds known only at run time clang may leave them rolled,
// and says so.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wpass-failed"
#endif

// The deviation of a row in every candidate k: the row's shares x with
// column k raised to (held[k] + count) / total, written to out[k]: sample_sd()
// of each candidate's row. m folds.
template <class Lane, class Folds>
QUORVEL_ALWAYS_INLINE void row_deviations(const double* x, const double* held, double count,
                                          double total, Folds folds,
                                          const lane_arrays<Lane>& lane, double* out) {
    typedef lanes<Lane> L;
    const std::size_t m = folds;
    if (m < 2) {
        out[0] = 0.0;
        return;
    }
    const std::size_t n = lane_count<Lane>(m);
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) lane.value[p] = (L::load(held, p, m) + count) / total;
    // Position j of the rows of lane p's candidates.
    auto at = [&](std::size_t j, std::size_t p) { return L::row_at(x, j, p, lane.value[p]); };
    const double n_values = static_cast<double>(m);
    const Lane zero = L::broadcast(0.0);
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) lane.sum_a[p] = lane.sum_b[p] = zero;
    std::size_t j = 0;
    QUORVEL_UNROLL
    for (; j + 1 < m; j += 2) {
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) {
            lane.sum_a[p] += at(j, p);
            lane.sum_b[p] += at(j + 1, p);
        }
    }
    if (j < m) {
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) lane.sum_a[p] += at(j, p);
    }
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) {
        lane.mean[p] = (lane.sum_a[p] + lane.sum_b[p]) / n_values;
        lane.square[p] = lane.linear[p] = zero;
    }
    QUORVEL_UNROLL
    for (j = 0; j + 1 < m; j += 2) {
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) {
            const Lane t1 = lane.mean[p] - at(j, p);
            const Lane t2 = lane.mean[p] - at(j + 1, p);
            lane.square[p] += t1 * t1 + t2 * t2;
            lane.linear[p] += t1 + t2;
        }
    }
    if (j < m) {
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) {
            const Lane t = lane.mean[p] - at(j, p);
            lane.square[p] += t * t;
            lane.linear[p] += t;
        }
    }
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) {
        const Lane v = (lane.square[p] - lane.linear[p] * lane.linear[p] / n_values) /
                       (n_values - 1.0);
        L::store(out, p, m, L::square_root(v));
    }
}

// The rows' deviations as the criteria read them: entry_of[s] is the
// group's entry of stratum s, whose deviations are its candidates', or -1
// for the rows that keep theirs (spread).
struct row_deviations_view {
    const std::ptrdiff_t* entry_of;
    const double* spread;
    const double* candidate;
};

// Adds row s's deviations with the group placed in each candidate to sum
// (n lanes of m candidates).
template <class Lane>
QUORVEL_ALWAYS_INLINE void add_row(Lane* sum, std::size_t s, const row_deviations_view& rows,
                                   std::size_t m, std::size_t n) {
    typedef lanes<Lane> L;
    const std::ptrdiff_t e = rows.entry_of[s];
    if (e < 0) {
        const Lane both = L::broadcast(rows.spread[s]);
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) sum[p] += both;
    } else {
        const double* d = rows.candidate + static_cast<std::size_t>(e) * m;
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) sum[p] += L::load(d, p, m);
    }
}

// sum_a + sum_b: pairwise_sum() of the deviations of strata lo..hi-1.
template <class Lane>
QUORVEL_ALWAYS_INLINE void sum_rows(Lane* sum_a, Lane* sum_b, std::size_t lo, std::size_t hi,
                                    const row_deviations_view& rows, std::size_t m,
                                    std::size_t n) {
    const Lane zero = lanes<Lane>::broadcast(0.0);
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) sum_a[p] = sum_b[p] = zero;
    std::size_t s = lo;
    for (; s + 1 < hi; s += 2) {
        add_row(sum_a, s, rows, m, n);
        add_row(sum_b, s + 1, rows, m, n);
    }
    if (s < hi) add_row(sum_a, s, rows, m, n);
}

// Each candidate's criterion, into primary[k]: pairwise_sum() over the
// strata of the deviations with the group placed in fold k, divided by the
// number of strata; with several variables balance_criterion() of them,
// the variables' means summed pairwise (even variables into a, odd into b).
template <class Lane, class Folds>
QUORVEL_ALWAYS_INLINE void criteria(const share_rows& state, const std::ptrdiff_t* entry_of,
                                    const group_counts& groups, Folds folds,
                                    const lane_arrays<Lane>& lane, double* primary) {
    typedef lanes<Lane> L;
    const std::size_t m = folds;
    const std::size_t n = lane_count<Lane>(m);
    const row_deviations_view rows = {entry_of, state.spread.data(), state.candidate.data()};
    if (groups.variable_first == nullptr) {
        sum_rows(lane.sum_a, lane.sum_b, 0, groups.n_strata, rows, m, n);
        const double n_strata = static_cast<double>(groups.n_strata);
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) {
            L::store(primary, p, m, (lane.sum_a[p] + lane.sum_b[p]) / n_strata);
        }
        return;
    }
    const std::size_t* first = groups.variable_first;
    const std::size_t n_variables = groups.n_variables;
    const Lane zero = L::broadcast(0.0);
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) lane.variable_a[p] = lane.variable_b[p] = zero;
    for (std::size_t v = 0; v < n_variables; ++v) {
        sum_rows(lane.sum_a, lane.sum_b, first[v], first[v + 1], rows, m, n);
        const double n_strata = static_cast<double>(first[v + 1] - first[v]);
        Lane* into = v % 2 == 0 ? lane.variable_a : lane.variable_b;
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) into[p] += (lane.sum_a[p] + lane.sum_b[p]) / n_strata;
    }
    const double n_all = static_cast<double>(n_variables);
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) {
        L::store(primary, p, m, (lane.variable_a[p] + lane.variable_b[p]) / n_all);
    }
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#if defined(__GNUC__)
// The kernels for M folds, two candidates to a lane.
template <std::size_t M>
QUORVEL_NOINLINE void paired_row_deviations(const double* x, const double* held, double count,
                                            double total, double* out) {
    const std::size_t n = (M + 1) / 2;
    lane_pair value[n], sum_a[n], sum_b[n], mean[n], square[n], linear[n];
    const lane_arrays<lane_pair> lane = {value, sum_a,  sum_b,   mean,
                                         square, linear, nullptr, nullptr};
    row_deviations<lane_pair>(x, held, count, total, std::integral_constant<std::size_t, M>(),
                              lane, out);
}

template <std::size_t M>
QUORVEL_NOINLINE void paired_criteria(const share_rows& rows, const std::ptrdiff_t* entry_of,
                                      const group_counts& groups, double* primary) {
    const std::size_t n = (M + 1) / 2;
    lane_pair sum_a[n], sum_b[n], variable_a[n], variable_b[n];
    const lane_arrays<lane_pair> lane = {nullptr, sum_a,   sum_b,      nullptr,
                                         nullptr, nullptr, variable_a, variable_b};
    criteria<lane_pair>(rows, entry_of, groups, std::integral_constant<std::size_t, M>(), lane,
                        primary);
}
#endif

class balance_placer {
public:
    balance_placer(const group_counts& groups, const double* totals, int n_folds,
                   bool relative_ties)
        : groups_(groups), totals_(totals), relative_ties_(relative_ties),
          k_(static_cast<std::size_t>(n_folds)), rows_(groups, k_),
          entry_of_(groups.n_strata, -1), primary_(k_), lanes_(k_) {}

    int place(std::size_t g) {
        const std::size_t begin = groups_.first[g];
        const std::size_t width = groups_.first[g + 1] - begin;
        const int* strata = groups_.stratum + begin;
        const double* counts = groups_.count + begin;

        for (std::size_t e = 0; e < width; ++e) {
            score_row(static_cast<std::size_t>(strata[e]), counts[e], &rows_.candidate[e * k_]);
            entry_of_[strata[e]] = static_cast<std::ptrdiff_t>(e);
        }
        score_candidates();
        const double infinity = std::numeric_limits<double>::infinity();
        fold_choice best = {0, infinity, infinity};
        for (std::size_t k = 0; k < k_; ++k) {
            if (relative_ties_) {
                offer_candidate_relative(best, static_cast<int>(k), primary_[k],
                                         rows_.fold_size[k]);
            } else {
                offer_candidate(best, static_cast<int>(k), primary_[k], rows_.fold_size[k]);
            }
        }
        for (std::size_t e = 0; e < width; ++e) entry_of_[strata[e]] = -1;
        rows_.place(strata, counts, width, totals_, static_cast<std::size_t>(best.fold));
        return best.fold;
    }

private:
    // The deviation of row s in every candidate k, with the group's count in
    // column k, into out[k]: two candidates to a lane for the common numbers
    // of folds, one otherwise.
    void score_row(std::size_t s, double count, double* out) {
        const double* x = &rows_.share[s * k_];
        const double* held = &rows_.count[s * k_];
#if defined(__GNUC__)
        if (with_fixed_width(k_, [&](auto folds) {
                paired_row_deviations<decltype(folds)::value>(x, held, count, totals_[s], out);
            })) {
            return;
        }
#endif
        row_deviations<double>(x, held, count, totals_[s], k_, lanes_.arrays(), out);
    }

    // primary_: every candidate's criterion.
    void score_candidates() {
#if defined(__GNUC__)
        if (with_fixed_width(k_, [&](auto folds) {
                paired_criteria<decltype(folds)::value>(rows_, entry_of_.data(), groups_,
                                                        primary_.data());
            })) {
            return;
        }
#endif
        criteria<double>(rows_, entry_of_.data(), groups_, k_, lanes_.arrays(), primary_.data());
    }

    const group_counts& groups_;
    const double* totals_;
    const bool relative_ties_;
    const std::size_t k_;
    share_rows rows_;
    std::vector<std::ptrdiff_t> entry_of_;  // the group's entry of a stratum
    std::vector<double> primary_;           // each candidate's criterion
    lane_storage lanes_;                    // one candidate to a lane
};

}  // namespace

void place_groups_by_balance(const group_counts& groups, const double* totals,
                             const int* order, int n_folds, bool relative_ties,
                             int* group_fold, const interrupt_hook& interrupt) {
    balance_placer placer(groups, totals, n_folds, relative_ties);
    const std::size_t k = static_cast<std::size_t>(n_folds);
    const std::size_t n_strata = groups.n_strata;
    // The shares of the group's entries in every fold, and every stratum's
    // deviation per fold.
    place_in_order(groups, order, placer,
                   [&](std::size_t width) { return (width * k + n_strata) * k; }, group_fold,
                   interrupt);
}
