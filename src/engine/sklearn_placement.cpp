// scikit-learn's placement, bit for bit (see sklearn_placement.h).
//
// For candidate fold j scikit-learn forms the whole matrix of shares and
// np.std(axis = 0) of it, then np.mean of the strata's deviations. Only the
// columns of the group's strata differ from the current matrix, so only
// their deviations are formed afresh (share_rows.h); the others are kept,
// with the bits a fresh computation gives. np.std along the folds adds them
// one after another (pairwise when there is a single stratum: the column is
// then contiguous); np.mean over the strata sums pairwise.
#include "sklearn_placement.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>
#include "candidate_lanes.h"
#include "fold_choice.h"
#include "numpy_sums.h"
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

// np.std over the folds of a stratum's shares x with column j raised to
// (held[j] + count) / total, for every candidate j: out[j]. Each candidate's
// sums run in numpy's order, one after another along the folds. m folds.
template <class Lane, class Folds>
QUORVEL_ALWAYS_INLINE void column_deviations(const double* x, const double* held, double count,
                                             double total, Folds folds_in,
                                             const lane_arrays<Lane>& lane, double* out) {
    typedef lanes<Lane> L;
    const std::size_t m = folds_in;
    const std::size_t n = lane_count<Lane>(m);
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) lane.value[p] = (L::load(held, p, m) + count) / total;
    // Fold k's share in the columns of lane p's candidates.
    auto at = [&](std::size_t k, std::size_t p) { return L::row_at(x, k, p, lane.value[p]); };
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) lane.sum_a[p] = at(0, p);
    QUORVEL_UNROLL
    for (std::size_t k = 1; k < m; ++k) {
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) lane.sum_a[p] += at(k, p);
    }
    const double folds = static_cast<double>(m);
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) {
        lane.mean[p] = lane.sum_a[p] / folds;
        const Lane d = at(0, p) - lane.mean[p];
        lane.square[p] = d * d;
    }
    QUORVEL_UNROLL
    for (std::size_t k = 1; k < m; ++k) {
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < n; ++p) {
            const Lane d = at(k, p) - lane.mean[p];
            lane.square[p] += d * d;
        }
    }
    QUORVEL_UNROLL
    for (std::size_t p = 0; p < n; ++p) {
        L::store(out, p, m, L::square_root(lane.square[p] / folds));
    }
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#if defined(__GNUC__)
// The kernel for M folds, two candidates to a lane.
template <std::size_t M>
QUORVEL_NOINLINE void paired_column_deviations(const double* x, const double* held,
                                               double count, double total, double* out) {
    const std::size_t n = (M + 1) / 2;
    lane_pair value[n], sum[n], mean[n], square[n];
    const lane_arrays<lane_pair> lane = {value,  sum,     nullptr, mean,
                                         square, nullptr, nullptr, nullptr};
    column_deviations<lane_pair>(x, held, count, total,
                                 std::integral_constant<std::size_t, M>(), lane, out);
}
#endif

class sklearn_placer {
public:
    sklearn_placer(const group_counts& groups, const double* totals, int n_folds)
        : groups_(groups), totals_(totals), k_(static_cast<std::size_t>(n_folds)),
          s_(groups.n_strata), rows_(groups, k_), lanes_(k_), column_(k_) {}

    int place(std::size_t g) {
        const std::size_t begin = groups_.first[g];
        const std::size_t width = groups_.first[g + 1] - begin;
        const int* strata = groups_.stratum + begin;
        const double* counts = groups_.count + begin;
        for (std::size_t e = 0; e < width; ++e) {
            score_column(static_cast<std::size_t>(strata[e]), counts[e],
                         &rows_.candidate[e * k_]);
        }
        // The rows' spreads serve as the candidate's vector of deviations:
        // its entries of the group's strata are swapped in and back out.
        fold_choice best = {0, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::infinity()};
        const double n_strata = static_cast<double>(s_);
        for (std::size_t j = 0; j < k_; ++j) {
            for (std::size_t e = 0; e < width; ++e) swap_in(strata[e], e, j);
            const double score = numpy_pairwise_sum(rows_.spread.data(), s_) / n_strata;
            for (std::size_t e = 0; e < width; ++e) swap_in(strata[e], e, j);
            offer_candidate_relative(best, static_cast<int>(j), score, rows_.fold_size[j]);
        }
        rows_.place(strata, counts, width, totals_, static_cast<std::size_t>(best.fold));
        return best.fold;
    }

private:
    void swap_in(int s, std::size_t e, std::size_t j) {
        std::swap(rows_.spread[static_cast<std::size_t>(s)], rows_.candidate[e * k_ + j]);
    }

    // np.std over the folds of stratum s's shares with count added to each
    // candidate fold in turn: out[j] for candidate j. Two candidates to a
    // lane for the common numbers of folds, one otherwise.
    void score_column(std::size_t s, double count, double* out) {
        const double* x = &rows_.share[s * k_];
        const double* held = &rows_.count[s * k_];
        const double total = totals_[s];
        if (s_ == 1) {
            for (std::size_t j = 0; j < k_; ++j) {
                out[j] = contiguous_deviation(x, j, (held[j] + count) / total);
            }
            return;
        }
#if defined(__GNUC__)
        if (with_fixed_width(k_, [&](auto folds) {
                paired_column_deviations<decltype(folds)::value>(x, held, count, total, out);
            })) {
            return;
        }
#endif
        column_deviations<double>(x, held, count, total, k_, lanes_.arrays(), out);
    }

    // The same for a single stratum, whose column numpy sums pairwise.
    double contiguous_deviation(const double* x, std::size_t j, double value) {
        for (std::size_t k = 0; k < k_; ++k) column_[k] = k == j ? value : x[k];
        const double folds = static_cast<double>(k_);
        const double mean = numpy_pairwise_sum(column_.data(), k_) / folds;
        for (std::size_t k = 0; k < k_; ++k) {
            const double d = column_[k] - mean;
            column_[k] = d * d;
        }
        return std::sqrt(numpy_pairwise_sum(column_.data(), k_) / folds);
    }

    const group_counts& groups_;
    const double* totals_;
    const std::size_t k_;
    const std::size_t s_;
    share_rows rows_;
    lane_storage lanes_;          // one candidate to a lane
    std::vector<double> column_;  // a single stratum's column
};

}  // namespace

void place_groups_as_sklearn(const group_counts& groups, const double* totals,
                             const int* order, int n_folds, int* group_fold,
                             const interrupt_hook& interrupt) {
    sklearn_placer placer(groups, totals, n_folds);
    const std::size_t k = static_cast<std::size_t>(n_folds);
    const std::size_t n_strata = groups.n_strata;
    place_in_order(groups, order, placer,
                   [&](std::size_t width) { return width * k * k + n_strata * k; }, group_fold,
                   interrupt);
}
