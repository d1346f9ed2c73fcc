// scikit-learn's placement, bit for bit (see sklearn_placement.h).
//
// For candidate fold j scikit-learn forms the whole matrix of shares and
// np.std(axis = 0) of it, then np.mean of the strata's deviations. Only the
// columns of the group's strata differ from the current matrix, so only
// their deviations are formed afresh; the others are kept, with the bits a
// fresh computation gives. np.std along the folds adds them one after
// another (pairwise when there is a single stratum: the column is then
// contiguous); np.mean over the strata sums pairwise.
#include "sklearn_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>
#include "fixed_width.h"
#include "fold_choice.h"
#include "numpy_sums.h"
#include "placement_prefetch.h"

namespace {

class sklearn_placer {
public:
    sklearn_placer(const group_counts& groups, const double* totals, int n_folds)
        : groups_(groups), totals_(totals), k_(static_cast<std::size_t>(n_folds)),
          s_(groups.n_strata), count_(s_ * k_, 0.0), share_(s_ * k_, 0.0),
          deviation_(s_, 0.0), fold_size_(k_, 0.0), value_(k_), sum_(k_), column_(k_) {
        candidate_.assign(widest_group(groups) * k_, 0.0);
    }

    int place(std::size_t g) {
        const std::size_t begin = groups_.first[g];
        const std::size_t width = groups_.first[g + 1] - begin;
        const int* strata = groups_.stratum + begin;
        const double* counts = groups_.count + begin;
        for (std::size_t e = 0; e < width; ++e) {
            column_deviations(static_cast<std::size_t>(strata[e]), counts[e],
                              &candidate_[e * k_]);
        }
        // deviation_ serves as the candidate's vector of deviations: its
        // entries of the group's strata are swapped in and back out.
        fold_choice best = {0, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::infinity()};
        const double n_strata = static_cast<double>(s_);
        double group_size = 0.0;
        for (std::size_t e = 0; e < width; ++e) group_size += counts[e];
        for (std::size_t j = 0; j < k_; ++j) {
            for (std::size_t e = 0; e < width; ++e) swap_in(strata[e], e, j);
            const double score = numpy_pairwise_sum(deviation_.data(), s_) / n_strata;
            for (std::size_t e = 0; e < width; ++e) swap_in(strata[e], e, j);
            offer_candidate_relative(best, static_cast<int>(j), score, fold_size_[j]);
        }
        const std::size_t f = static_cast<std::size_t>(best.fold);
        for (std::size_t e = 0; e < width; ++e) {
            const std::size_t s = static_cast<std::size_t>(strata[e]);
            count_[s * k_ + f] += counts[e];
            share_[s * k_ + f] = count_[s * k_ + f] / totals_[s];
            deviation_[s] = candidate_[e * k_ + f];
        }
        fold_size_[f] += group_size;
        return best.fold;
    }

private:
    void swap_in(int s, std::size_t e, std::size_t j) {
        std::swap(deviation_[static_cast<std::size_t>(s)], candidate_[e * k_ + j]);
    }

    // np.std over the folds of stratum s's shares with count added to each
    // candidate fold in turn: out[j] for candidate j. The candidates' sums
    // run side by side, each in numpy's order.
    void column_deviations(std::size_t s, double count, double* out) {
        const double* x = &share_[s * k_];
        const double* held = &count_[s * k_];
        const double folds = static_cast<double>(k_);
        const double total = totals_[s];
        double* value = value_.data();
        double* sum = sum_.data();
#if defined(__GNUC__)
        if (s_ > 1 && with_fixed_width(k_, [&](auto width) {
                fixed_column_deviations<decltype(width)::value>(x, held, count, total, out);
            })) {
            return;
        }
#endif
        for (std::size_t j = 0; j < k_; ++j) value[j] = (held[j] + count) / total;
        if (s_ == 1) {
            for (std::size_t j = 0; j < k_; ++j) out[j] = contiguous_deviation(x, j, value[j]);
            return;
        }
        // Fold k's share in candidate j's column.
        auto at = [&](std::size_t k, std::size_t j) { return k == j ? value[j] : x[k]; };
        for (std::size_t j = 0; j < k_; ++j) sum[j] = at(0, j);
        for (std::size_t k = 1; k < k_; ++k) {
            for (std::size_t j = 0; j < k_; ++j) sum[j] += at(k, j);
        }
        double* mean = sum;  // each sum becomes its mean
        for (std::size_t j = 0; j < k_; ++j) mean[j] = sum[j] / folds;
        double* square = out;
        for (std::size_t j = 0; j < k_; ++j) {
            const double d = at(0, j) - mean[j];
            square[j] = d * d;
        }
        for (std::size_t k = 1; k < k_; ++k) {
            for (std::size_t j = 0; j < k_; ++j) {
                const double d = at(k, j) - mean[j];
                square[j] += d * d;
            }
        }
        for (std::size_t j = 0; j < k_; ++j) out[j] = std::sqrt(square[j] / folds);
    }

#if defined(__GNUC__)
    // The same for M folds, unrolled whole, two candidates at a time: lane
    // 0 of pair p is candidate 2p, lane 1 candidate 2p + 1 (with odd M the
    // last lane 1 is a spare, never written out). Each lane runs the
    // operations of the loops above in their order.
    template <std::size_t M>
    static void fixed_column_deviations(const double* x, const double* held, double count,
                                        double total, double* out) {
        const std::size_t pairs = (M + 1) / 2;
        lane_pair value[pairs], sum[pairs], square[pairs];
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < pairs; ++p) {
            const lane_pair h = {held[2 * p], 2 * p + 1 < M ? held[2 * p + 1] : 0.0};
            value[p] = (h + count) / total;
        }
        // Fold k's share in the columns of pair p's candidates.
        auto at = [&](std::size_t k, std::size_t p) {
            lane_pair r = {x[k], x[k]};
            if (k == 2 * p) r[0] = value[p][0];
            if (k == 2 * p + 1) r[1] = value[p][1];
            return r;
        };
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < pairs; ++p) sum[p] = at(0, p);
        QUORVEL_UNROLL
        for (std::size_t k = 1; k < M; ++k) {
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) sum[p] += at(k, p);
        }
        const double folds = static_cast<double>(M);
        lane_pair* mean = sum;  // each sum becomes its mean
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < pairs; ++p) {
            mean[p] = sum[p] / folds;
            const lane_pair d = at(0, p) - mean[p];
            square[p] = d * d;
        }
        QUORVEL_UNROLL
        for (std::size_t k = 1; k < M; ++k) {
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) {
                const lane_pair d = at(k, p) - mean[p];
                square[p] += d * d;
            }
        }
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < pairs; ++p) {
            const lane_pair root = square_roots(square[p] / folds);
            out[2 * p] = root[0];
            if (2 * p + 1 < M) out[2 * p + 1] = root[1];
        }
    }
#endif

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
    std::vector<double> count_;      // stratum s's folds at s * K
    std::vector<double> share_;      // count_ / the stratum's total
    std::vector<double> deviation_;  // per stratum, across the folds
    std::vector<double> fold_size_;
    std::vector<double> candidate_;  // entry e's deviation in fold j at e * K + j
    std::vector<double> value_, sum_;  // scratch: per candidate
    std::vector<double> column_;     // scratch: a single stratum's column
};

}  // namespace

void place_groups_as_sklearn(const group_counts& groups, const double* totals,
                             const int* order, int n_folds, int* group_fold,
                             const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const placement_prefetch prefetch(groups, order);
    sklearn_placer placer(groups, totals, n_folds);
    const std::size_t k = static_cast<std::size_t>(n_folds);
    for (std::size_t i = 0; i < groups.n_groups; ++i) {
        prefetch.ahead_of(i);
        const std::size_t g = static_cast<std::size_t>(order[i]);
        poll((groups.first[g + 1] - groups.first[g]) * k * k + groups.n_strata * k);
        group_fold[g] = placer.place(g);
    }
}
