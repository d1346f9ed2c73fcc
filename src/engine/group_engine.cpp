// The group-level engine: compressed stratum counts per group, the group
// statistics behind the default order, and the two placement rules, for one
// stratification variable or several.
//
// Both rules give, for the same groups placed in the same order, exactly the
// folds of the row-level kernels: every score is formed with the same
// operations in the same order. What changes is the work: a candidate fold
// changes only the rows of the strata that the group holds, in one column,
// so only those rows are scored again.
#include "group_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "balance_score.h"
#include "fixed_width.h"
#include "fold_choice.h"
#include "numpy_sums.h"
#include "placement_prefetch.h"
#include "scratch_memory.h"
#include "sklearn_placement.h"

namespace {

const double infinity = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// "balance": the fold that minimises the mean over strata of the standard
// deviation of the stratum's shares across folds.
//
// The shares are kept row by row (stratum s, folds 0..K-1 contiguous), with
// each row's deviation. Candidate k changes only the rows of the group's
// strata, in column k; the other rows keep their deviations, exactly those a
// full rebuild would give. The K candidates of a row are scored side by side:
// each candidate's sums run over the row in the same order and with the same
// operations as sample_sd() and pairwise_sum(), so every score has the same
// bits, while the K independent chains keep the processor busy.
class balance_placer {
public:
    balance_placer(const group_counts& groups, const double* totals,
                   int n_folds, bool relative_ties)
        : groups_(groups), totals_(totals), relative_ties_(relative_ties),
          k_(static_cast<std::size_t>(n_folds)), s_(groups.n_strata),
          fold_count_(groups.n_strata * k_, 0.0),
          share_(groups.n_strata * k_, 0.0), deviation_(groups.n_strata, 0.0),
          entry_of_(groups.n_strata, -1), fold_size_(k_, 0.0),
          value_(k_), sum_a_(k_), sum_b_(k_), mean_(k_), square_(k_),
          linear_(k_), primary_(k_), variable_a_(k_), variable_b_(k_),
          size_end_(static_cast<int>(size_strata_end(groups))) {
        candidate_deviation_.assign(widest_group(groups) * k_, 0.0);
        // With every fold empty each row is all zeros: deviation 0.
    }

    int place(std::size_t g) {
        const std::size_t begin = groups_.first[g];
        const std::size_t width = groups_.first[g + 1] - begin;
        const int* strata = groups_.stratum + begin;
        const double* counts = groups_.count + begin;

        for (std::size_t e = 0; e < width; ++e) {
            score_row(static_cast<std::size_t>(strata[e]), counts[e],
                      &candidate_deviation_[e * k_]);
            entry_of_[strata[e]] = static_cast<std::ptrdiff_t>(e);
        }
        mean_scores();
        fold_choice best = {0, infinity, infinity};
        for (std::size_t k = 0; k < k_; ++k) {
            if (relative_ties_) {
                offer_candidate_relative(best, static_cast<int>(k), primary_[k],
                                         fold_size_[k]);
            } else {
                offer_candidate(best, static_cast<int>(k), primary_[k],
                                fold_size_[k]);
            }
        }

        const std::size_t f = static_cast<std::size_t>(best.fold);
        double size = 0.0;
        for (std::size_t e = 0; e < width; ++e) {
            const std::size_t s = static_cast<std::size_t>(strata[e]);
            const std::size_t cell = s * k_ + f;
            fold_count_[cell] += counts[e];
            share_[cell] = fold_count_[cell] / totals_[s];
            deviation_[s] = candidate_deviation_[e * k_ + f];
            entry_of_[s] = -1;
            // Observations: the counts of variable 0 (of every stratum when
            // there is one variable).
            if (strata[e] < size_end_) size += counts[e];
        }
        fold_size_[f] = size + fold_size_[f];
        return best.fold;
    }

private:
    // The deviation of row s in every candidate k: the row's shares with
    // column k raised by count, written to out[k]. sample_sd() of each
    // candidate's row, computed for all candidates at once; the common
    // numbers of folds get a copy of fixed width, unrolled and two
    // candidates to an instruction.
    void score_row(std::size_t s, double count, double* out) {
        const double* x = &share_[s * k_];
        const double* held = &fold_count_[s * k_];
#if defined(__GNUC__)
        if (with_fixed_width(k_, [&](auto folds) {
                paired_deviations<decltype(folds)::value>(x, held, count, totals_[s], out);
            })) {
            return;
        }
#endif
        candidate_deviations(x, held, count, totals_[s], out);
    }

    // Every candidate's sums run over its row in the order and with the
    // operations of sample_sd() and pairwise_sum().
    void candidate_deviations(const double* x, const double* held, double count,
                              double total, double* out) {
        const std::size_t m = k_;
        if (m < 2) {
            out[0] = 0.0;
            return;
        }
        double* value = value_.data();
        double* sum_a = sum_a_.data();
        double* sum_b = sum_b_.data();
        double* mean = mean_.data();
        double* square = square_.data();
        double* linear = linear_.data();
        for (std::size_t k = 0; k < m; ++k) value[k] = (held[k] + count) / total;
        // Position j of candidate k's row.
        auto at = [&](std::size_t j, std::size_t k) {
            return k == j ? value[k] : x[j];
        };
        const double n_values = static_cast<double>(m);
        for (std::size_t k = 0; k < m; ++k) sum_a[k] = sum_b[k] = 0.0;
        std::size_t j = 0;
        for (; j + 1 < m; j += 2) {
            for (std::size_t k = 0; k < m; ++k) {
                sum_a[k] += at(j, k);
                sum_b[k] += at(j + 1, k);
            }
        }
        if (j < m) {
            for (std::size_t k = 0; k < m; ++k) sum_a[k] += at(j, k);
        }
        for (std::size_t k = 0; k < m; ++k) {
            mean[k] = (sum_a[k] + sum_b[k]) / n_values;
            square[k] = linear[k] = 0.0;
        }
        for (j = 0; j + 1 < m; j += 2) {
            for (std::size_t k = 0; k < m; ++k) {
                const double t1 = mean[k] - at(j, k);
                const double t2 = mean[k] - at(j + 1, k);
                square[k] += t1 * t1 + t2 * t2;
                linear[k] += t1 + t2;
            }
        }
        if (j < m) {
            for (std::size_t k = 0; k < m; ++k) {
                const double t = mean[k] - at(j, k);
                square[k] += t * t;
                linear[k] += t;
            }
        }
        for (std::size_t k = 0; k < m; ++k) {
            out[k] = std::sqrt((square[k] - linear[k] * linear[k] / n_values) /
                               (n_values - 1.0));
        }
    }

#if defined(__GNUC__)
    // The same for M folds, two candidates at a time: lane 0 of pair p is
    // candidate 2p, lane 1 candidate 2p + 1 (with odd M the last lane 1 is
    // a spare, never written out). Each lane runs the operations of the
    // loops above in their order, so every score has the same bits.

    template <std::size_t M>
    static void paired_deviations(const double* x, const double* held, double count,
                                  double total, double* out) {
        const std::size_t pairs = (M + 1) / 2;
        lane_pair value[pairs], sum_a[pairs], sum_b[pairs], mean[pairs],
            square[pairs], linear[pairs];
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < pairs; ++p) {
            const lane_pair h = {held[2 * p], 2 * p + 1 < M ? held[2 * p + 1] : 0.0};
            value[p] = (h + count) / total;
        }
        // Position j of the rows of pair p's candidates.
        auto at = [&](std::size_t j, std::size_t p) {
            lane_pair r = {x[j], x[j]};
            if (j == 2 * p) r[0] = value[p][0];
            if (j == 2 * p + 1) r[1] = value[p][1];
            return r;
        };
        const double n_values = static_cast<double>(M);
        const lane_pair zero = {0.0, 0.0};
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < pairs; ++p) sum_a[p] = sum_b[p] = zero;
        std::size_t j = 0;
        QUORVEL_UNROLL
        for (; j + 1 < M; j += 2) {
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) {
                sum_a[p] += at(j, p);
                sum_b[p] += at(j + 1, p);
            }
        }
        if (j < M) {
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) sum_a[p] += at(j, p);
        }
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < pairs; ++p) {
            mean[p] = (sum_a[p] + sum_b[p]) / n_values;
            square[p] = linear[p] = zero;
        }
        QUORVEL_UNROLL
        for (j = 0; j + 1 < M; j += 2) {
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) {
                const lane_pair t1 = mean[p] - at(j, p);
                const lane_pair t2 = mean[p] - at(j + 1, p);
                square[p] += t1 * t1 + t2 * t2;
                linear[p] += t1 + t2;
            }
        }
        if (j < M) {
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) {
                const lane_pair t = mean[p] - at(j, p);
                square[p] += t * t;
                linear[p] += t;
            }
        }
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < pairs; ++p) {
            const lane_pair v = (square[p] - linear[p] * linear[p] / n_values) /
                                (n_values - 1.0);
            const lane_pair root = square_roots(v);
            out[2 * p] = root[0];
            if (2 * p + 1 < M) out[2 * p + 1] = root[1];
        }
    }

#endif

    // Adds the deviation of row s with the group placed in fold k to sum[k],
    // for every k.
    void add_deviation(std::vector<double>& sum, std::size_t s) {
        const std::ptrdiff_t e = entry_of_[s];
        if (e < 0) {
            const double d = deviation_[s];
            for (std::size_t k = 0; k < k_; ++k) sum[k] += d;
        } else {
            const double* d = &candidate_deviation_[static_cast<std::size_t>(e) * k_];
            for (std::size_t k = 0; k < k_; ++k) sum[k] += d[k];
        }
    }

    // sum_a_ + sum_b_: pairwise_sum() of the deviations of strata lo..hi-1.
    void sum_deviations(std::size_t lo, std::size_t hi) {
        std::fill(sum_a_.begin(), sum_a_.end(), 0.0);
        std::fill(sum_b_.begin(), sum_b_.end(), 0.0);
        std::size_t s = lo;
        for (; s + 1 < hi; s += 2) {
            add_deviation(sum_a_, s);
            add_deviation(sum_b_, s + 1);
        }
        if (s < hi) add_deviation(sum_a_, s);
    }

    // primary_[k]: pairwise_sum() over all strata of the deviations with the
    // group placed in fold k, divided by the number of strata.
    void mean_deviations() {
        sum_deviations(0, s_);
        const double n_strata = static_cast<double>(s_);
        for (std::size_t k = 0; k < k_; ++k) {
            primary_[k] = (sum_a_[k] + sum_b_[k]) / n_strata;
        }
    }

    // Several variables: primary_[k] is balance_criterion() of the
    // deviations with the group placed in fold k, the variables' means
    // summed pairwise (even variables into a, odd into b).
    void mean_deviations_by_variable() {
        const std::size_t* first = groups_.variable_first;
        const std::size_t n_variables = groups_.n_variables;
        std::fill(variable_a_.begin(), variable_a_.end(), 0.0);
        std::fill(variable_b_.begin(), variable_b_.end(), 0.0);
        for (std::size_t v = 0; v < n_variables; ++v) {
            sum_deviations(first[v], first[v + 1]);
            const double n_strata = static_cast<double>(first[v + 1] - first[v]);
            std::vector<double>& into = v % 2 == 0 ? variable_a_ : variable_b_;
            for (std::size_t k = 0; k < k_; ++k) {
                into[k] += (sum_a_[k] + sum_b_[k]) / n_strata;
            }
        }
        const double n = static_cast<double>(n_variables);
        for (std::size_t k = 0; k < k_; ++k) {
            primary_[k] = (variable_a_[k] + variable_b_[k]) / n;
        }
    }

    // primary_ for the group's candidates: the fixed-width copy below for
    // the common numbers of folds, the loops above otherwise.
    void mean_scores() {
#if defined(__GNUC__)
        if (with_fixed_width(k_, [&](auto folds) {
                paired_means<decltype(folds)::value>();
            })) {
            return;
        }
#endif
        if (groups_.variable_first == nullptr) {
            mean_deviations();
        } else {
            mean_deviations_by_variable();
        }
    }

#if defined(__GNUC__)
    // mean_deviations() and mean_deviations_by_variable() for M folds, two
    // candidates to a lane pair, each lane with the operations of the loops
    // above in their order.
    template <std::size_t M>
    void paired_means() {
        const std::size_t pairs = (M + 1) / 2;
        lane_pair sum_a[pairs], sum_b[pairs];
        const lane_pair zero = {0.0, 0.0};
        // Adds row s's deviations with the group placed in each candidate.
        auto add = [&](lane_pair* sum, std::size_t s) {
            const std::ptrdiff_t e = entry_of_[s];
            if (e < 0) {
                const double d = deviation_[s];
                const lane_pair both = {d, d};
                QUORVEL_UNROLL
                for (std::size_t p = 0; p < pairs; ++p) sum[p] += both;
            } else {
                const double* d = &candidate_deviation_[static_cast<std::size_t>(e) * M];
                QUORVEL_UNROLL
                for (std::size_t p = 0; p < pairs; ++p) {
                    const lane_pair row = {d[2 * p], 2 * p + 1 < M ? d[2 * p + 1] : 0.0};
                    sum[p] += row;
                }
            }
        };
        auto sum_rows = [&](std::size_t lo, std::size_t hi) {
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) sum_a[p] = sum_b[p] = zero;
            std::size_t s = lo;
            for (; s + 1 < hi; s += 2) {
                add(sum_a, s);
                add(sum_b, s + 1);
            }
            if (s < hi) add(sum_a, s);
        };
        lane_pair primary[pairs];
        if (groups_.variable_first == nullptr) {
            sum_rows(0, s_);
            const double n_strata = static_cast<double>(s_);
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) primary[p] = (sum_a[p] + sum_b[p]) / n_strata;
        } else {
            const std::size_t* first = groups_.variable_first;
            const std::size_t n_variables = groups_.n_variables;
            lane_pair variable_a[pairs], variable_b[pairs];
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) variable_a[p] = variable_b[p] = zero;
            for (std::size_t v = 0; v < n_variables; ++v) {
                sum_rows(first[v], first[v + 1]);
                const double n_strata = static_cast<double>(first[v + 1] - first[v]);
                lane_pair* into = v % 2 == 0 ? variable_a : variable_b;
                QUORVEL_UNROLL
                for (std::size_t p = 0; p < pairs; ++p) into[p] += (sum_a[p] + sum_b[p]) / n_strata;
            }
            const double n = static_cast<double>(n_variables);
            QUORVEL_UNROLL
            for (std::size_t p = 0; p < pairs; ++p) primary[p] = (variable_a[p] + variable_b[p]) / n;
        }
        QUORVEL_UNROLL
        for (std::size_t p = 0; p < pairs; ++p) {
            primary_[2 * p] = primary[p][0];
            if (2 * p + 1 < M) primary_[2 * p + 1] = primary[p][1];
        }
    }
#endif

    const group_counts& groups_;
    const double* totals_;
    const bool relative_ties_;
    const std::size_t k_;
    const std::size_t s_;
    std::vector<double> fold_count_;  // row-major: stratum s's folds together
    std::vector<double> share_;
    std::vector<double> deviation_;
    std::vector<std::ptrdiff_t> entry_of_;  // the group's entry of a stratum
    std::vector<double> candidate_deviation_;
    std::vector<double> fold_size_;
    // Per candidate fold: its row value, sums and scores.
    std::vector<double> value_, sum_a_, sum_b_, mean_, square_, linear_,
        primary_, variable_a_, variable_b_;
    const int size_end_;  // strata below it count observations
};

// ---------------------------------------------------------------------------
// "greedy": the fold whose counts overlap least with the group's (primary),
// near ties going to the fold that would least exceed the expected counts.
//
// The overlap runs over the group's strata only (the other terms are +0 and
// leave an exact sum unchanged). The excess runs over every stratum, so it
// is computed only when the tie rule needs it.
class greedy_placer {
public:
    greedy_placer(const group_counts& groups, const double* totals,
                  int n_folds)
        : groups_(groups), k_(n_folds), s_(groups.n_strata),
          fold_count_(groups.n_strata * static_cast<std::size_t>(n_folds),
                      0.0),
          expected_(groups.n_strata, 0.0), in_group_(groups.n_strata, 0.0) {
        const double k = static_cast<double>(n_folds);
        for (std::size_t s = 0; s < s_; ++s) expected_[s] = totals[s] / k;
    }

    int place(std::size_t g) {
        const std::size_t begin = groups_.first[g];
        const std::size_t width = groups_.first[g + 1] - begin;
        const int* strata = groups_.stratum + begin;
        const double* counts = groups_.count + begin;
        for (std::size_t e = 0; e < width; ++e) in_group_[strata[e]] = counts[e];

        // The best starts at fold 0 with an infinite primary score and a
        // secondary score of 0; a replacement's secondary score is formed
        // only when a later near tie asks for it.
        fold_choice best = {0, infinity, 0.0};
        bool best_secondary_known = true;
        for (int k = 0; k < k_; ++k) {
            const double* column = &fold_count_[static_cast<std::size_t>(k) * s_];
            double overlap = 0.0;
            for (std::size_t e = 0; e < width; ++e) {
                overlap += column[strata[e]] * counts[e];
            }
            if (best.primary > overlap) {
                best.fold = k;
                best.primary = overlap;
                best_secondary_known = false;
            } else if (std::fabs(overlap - best.primary) < fold_tie_tolerance) {
                if (!best_secondary_known) {
                    best.secondary = excess(best.fold);
                    best_secondary_known = true;
                }
                offer_candidate(best, k, overlap, excess(k));
            }
        }

        double* column = &fold_count_[static_cast<std::size_t>(best.fold) * s_];
        for (std::size_t e = 0; e < width; ++e) {
            column[strata[e]] += counts[e];
            in_group_[strata[e]] = 0.0;
        }
        return best.fold;
    }

private:
    // How far fold k would exceed the expected counts with the group added,
    // summed over the strata in increasing order.
    double excess(int k) const {
        const double* column = &fold_count_[static_cast<std::size_t>(k) * s_];
        double total = 0.0;
        for (std::size_t s = 0; s < s_; ++s) {
            const double term = (column[s] - expected_[s]) + in_group_[s];
            if (term > 0.0) total += term;
        }
        return total;
    }

    const group_counts& groups_;
    const int k_;
    const std::size_t s_;
    std::vector<double> fold_count_;  // column-major: fold k's strata together
    std::vector<double> expected_;
    std::vector<double> in_group_;    // the group's counts, dense; 0 elsewhere
};

// ---------------------------------------------------------------------------
// Rows with several variables, packed: a row's strata of the variables of
// one pack share an int, each variable's code (stratum - id base) in its own
// bits, so that one bucket of n ints serves several variables at once.

const unsigned pack_bits = 31;  // codes stay non-negative ints

// The bits that hold the codes 0 .. m - 1.
unsigned code_bits(std::size_t m) {
    unsigned bits = 0;
    while ((std::size_t(1) << bits) < m) ++bits;
    return bits;
}

// Where each variable's code sits: its shift within its pack, its mask, and
// the packs, variables pack[p] .. pack[p + 1] - 1 (consecutive variables
// while their bits fit).
struct variable_packing {
    std::vector<unsigned> shift;
    std::vector<unsigned> mask;
    std::vector<std::size_t> pack;

    variable_packing(const std::size_t* variable_first, std::size_t n_variables)
        : shift(n_variables), mask(n_variables), pack(1, 0) {
        unsigned used = 0;
        for (std::size_t v = 0; v < n_variables; ++v) {
            const unsigned bits = code_bits(variable_first[v + 1] - variable_first[v]);
            if (v > pack.back() && used + bits > pack_bits) {
                pack.push_back(v);
                used = 0;
            }
            shift[v] = used;
            mask[v] = bits == 0 ? 0u : (~0u >> (32 - bits));
            used += bits;
        }
        pack.push_back(n_variables);
    }

    std::size_t n_packs() const { return pack.size() - 1; }
};

// Buckets the codes of pack p by group into bucket; first holds the row
// offsets (used as fill positions, then restored).
void bucket_pack(const int* const* stratum, const variable_packing& packing,
                 std::size_t p, const int* group, std::size_t n,
                 const row_id_bases& base,
                 std::size_t n_groups, std::size_t* first, int* bucket,
                 interrupt_poll& poll) {
    const std::size_t v_begin = packing.pack[p];
    const std::size_t v_end = packing.pack[p + 1];
    for (std::size_t i = 0; i < n; ++i) {
        unsigned code = 0;
        for (std::size_t v = v_begin; v < v_end; ++v) {
            code |= id_offset(stratum[v][i], base.stratum[v]) << packing.shift[v];
        }
        bucket[first[id_offset(group[i], base.group)]++] = static_cast<int>(code);
        poll(v_end - v_begin);
    }
    for (std::size_t g = n_groups; g > 0; --g) first[g] = first[g - 1];
    first[0] = 0;
}

// Global stratum of variable v in a packed code.
inline std::size_t unpack(int code, const variable_packing& packing,
                          const std::size_t* variable_first, std::size_t v) {
    return ((static_cast<unsigned>(code) >> packing.shift[v]) & packing.mask[v]) +
           variable_first[v];
}

}  // namespace

// ---------------------------------------------------------------------------
// Building the compressed counts.

bool bucket_by_group(const int* stratum, const int* group,
                     const double* weight, std::size_t n, int id_base,
                     std::size_t n_groups, std::size_t n_strata,
                     std::size_t* first, int* bucket, double* bucket_weight) {
    // Ids are tested as unsigned offsets from the base: one comparison each.
    const unsigned groups = static_cast<unsigned>(n_groups);
    const unsigned strata = static_cast<unsigned>(n_strata);
    std::fill(first, first + n_groups + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned g = static_cast<unsigned>(group[i]) - static_cast<unsigned>(id_base);
        const unsigned s = static_cast<unsigned>(stratum[i]) - static_cast<unsigned>(id_base);
        if (g >= groups || s >= strata) return false;
        ++first[g + 1];
    }
    for (std::size_t g = 0; g < n_groups; ++g) first[g + 1] += first[g];
    // first[g] serves as the fill position of group g, then is restored.
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = first[group[i] - id_base]++;
        bucket[at] = stratum[i] - id_base;
        if (bucket_weight != nullptr) bucket_weight[at] = weight[i];
    }
    for (std::size_t g = n_groups; g > 0; --g) first[g] = first[g - 1];
    first[0] = 0;
    return true;
}

bool bucket_variables_by_group(const int* const* stratum,
                               std::size_t n_variables,
                               const std::size_t* variable_first,
                               const int* group, std::size_t n,
                               const row_id_bases& base,
                               std::size_t n_groups, std::size_t* first,
                               int* bucket, const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const unsigned groups = static_cast<unsigned>(n_groups);
    std::fill(first, first + n_groups + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned g = id_offset(group[i], base.group);
        if (g >= groups) return false;
        first[g + 1] += n_variables;
    }
    for (std::size_t v = 0; v < n_variables; ++v) {
        const unsigned strata =
            static_cast<unsigned>(variable_first[v + 1] - variable_first[v]);
        const int* s = stratum[v];
        for (std::size_t i = 0; i < n; ++i) {
            if (id_offset(s[i], base.stratum[v]) >= strata) return false;
        }
        poll(n);
    }
    for (std::size_t g = 0; g < n_groups; ++g) first[g + 1] += first[g];
    // first[g] serves as the fill position of group g, then is restored.
    // A row's entries go in one after another, variable 0 first.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned g = id_offset(group[i], base.group);
        std::size_t at = first[g];
        for (std::size_t v = 0; v < n_variables; ++v) {
            bucket[at++] = static_cast<int>(id_offset(stratum[v][i], base.stratum[v]) +
                                            variable_first[v]);
        }
        first[g] = at;
        poll(n_variables);
    }
    for (std::size_t g = n_groups; g > 0; --g) first[g] = first[g - 1];
    first[0] = 0;
    return true;
}

std::size_t count_group_entries(const std::size_t* first, const int* bucket,
                                std::size_t n_groups, std::size_t n_strata,
                                const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    // seen[s] holds 1 + the last group in which stratum s was met.
    std::vector<std::size_t> seen(n_strata, 0);
    std::size_t entries = 0;
    for (std::size_t g = 0; g < n_groups; ++g) {
        poll(first[g + 1] - first[g] + 1);
        for (std::size_t i = first[g]; i < first[g + 1]; ++i) {
            if (seen[bucket[i]] != g + 1) {
                seen[bucket[i]] = g + 1;
                ++entries;
            }
        }
    }
    return entries;
}

void compress_group_entries(std::size_t* first, int* bucket,
                            const double* bucket_weight,
                            std::size_t n_groups, std::size_t n_strata,
                            double* count, const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    std::vector<double> sum(n_strata, 0.0);
    std::vector<int> met;
    std::size_t out = 0;
    std::size_t begin = first[0];
    for (std::size_t g = 0; g < n_groups; ++g) {
        const std::size_t end = first[g + 1];
        poll(2 * (end - begin) + 1);
        met.clear();
        for (std::size_t i = begin; i < end; ++i) {
            const int s = bucket[i];
            if (sum[s] == 0.0) met.push_back(s);
            sum[s] += bucket_weight != nullptr ? bucket_weight[i] : 1.0;
        }
        std::sort(met.begin(), met.end());
        // Entries never overtake the rows still to be read: out <= begin.
        first[g] = out;
        for (int s : met) {
            bucket[out] = s;
            count[out] = sum[s];
            sum[s] = 0.0;
            ++out;
        }
        begin = end;
    }
    first[n_groups] = out;
}

bool group_table_fits(std::size_t n, std::size_t n_groups, std::size_t n_strata) {
    return n < (std::size_t(1) << 31) && n_strata <= n &&
           n_groups <= n / n_strata;
}

bool count_group_table(const int* stratum, const int* group, std::size_t n,
                       const row_id_bases& base, std::size_t n_groups,
                       std::size_t n_strata, int* table,
                       const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const unsigned groups = static_cast<unsigned>(n_groups);
    const unsigned strata = static_cast<unsigned>(n_strata);
    std::fill(table, table + n_groups * n_strata, 0);
    const std::size_t block = std::size_t(1) << 16;
    const std::size_t table_ahead = 16;
    for (std::size_t from = 0; from < n; from += block) {
        const std::size_t to = std::min(n, from + block);
        for (std::size_t i = from; i < to; ++i) {
            // The cells of rows a little ahead are asked for now: with a
            // table beyond the cache the increments wait on memory.
            if (i + table_ahead < to) {
                const unsigned g_ahead = id_offset(group[i + table_ahead], base.group);
                const unsigned s_ahead = id_offset(stratum[i + table_ahead], base.stratum[0]);
                if (g_ahead < groups && s_ahead < strata) {
                    prefetch(table + static_cast<std::size_t>(g_ahead) * n_strata + s_ahead);
                }
            }
            const unsigned g = id_offset(group[i], base.group);
            const unsigned s = id_offset(stratum[i], base.stratum[0]);
            if (g >= groups || s >= strata) return false;
            ++table[static_cast<std::size_t>(g) * n_strata + s];
        }
        poll(to - from);
    }
    return true;
}

std::size_t count_table_entries(const int* table, std::size_t n_groups,
                                std::size_t n_strata,
                                const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    std::size_t entries = 0;
    for (std::size_t g = 0; g < n_groups; ++g) {
        const int* row = table + g * n_strata;
        for (std::size_t s = 0; s < n_strata; ++s) entries += row[s] != 0;
        poll(n_strata);
    }
    return entries;
}

void compress_group_table(int* table, std::size_t n_groups,
                          std::size_t n_strata, std::size_t* first,
                          double* count, const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    // An entry is written at or before the cell it comes from, after that
    // cell is read.
    std::size_t out = 0;
    for (std::size_t g = 0; g < n_groups; ++g) {
        first[g] = out;
        const std::size_t row = g * n_strata;
        for (std::size_t s = 0; s < n_strata; ++s) {
            const int rows = table[row + s];
            if (rows != 0) {
                table[out] = static_cast<int>(s);
                count[out] = static_cast<double>(rows);
                ++out;
            }
        }
        poll(n_strata);
    }
    first[n_groups] = out;
}

bool group_row_offsets(const int* const* stratum, std::size_t n_variables,
                       const std::size_t* variable_first, const int* group,
                       std::size_t n, const row_id_bases& base,
                       std::size_t n_groups, std::size_t* first,
                       const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const unsigned groups = static_cast<unsigned>(n_groups);
    std::fill(first, first + n_groups + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned g = id_offset(group[i], base.group);
        if (g >= groups) return false;
        ++first[g + 1];
    }
    poll(n);
    for (std::size_t v = 0; v < n_variables; ++v) {
        const unsigned strata =
            static_cast<unsigned>(variable_first[v + 1] - variable_first[v]);
        const int* s = stratum[v];
        for (std::size_t i = 0; i < n; ++i) {
            if (id_offset(s[i], base.stratum[v]) >= strata) return false;
        }
        poll(n);
    }
    for (std::size_t g = 0; g < n_groups; ++g) first[g + 1] += first[g];
    return true;
}

std::size_t count_variable_entries(const int* const* stratum,
                                   std::size_t n_variables,
                                   const std::size_t* variable_first,
                                   const int* group, std::size_t n,
                                   const row_id_bases& base, std::size_t n_groups,
                                   std::size_t* first, int* bucket,
                                   std::size_t* entry_first,
                                   const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const variable_packing packing(variable_first, n_variables);
    // seen[s] holds 1 + the last group in which stratum s was met.
    std::vector<std::size_t> seen(variable_first[n_variables], 0);
    std::fill(entry_first, entry_first + n_groups + 1, 0);
    for (std::size_t p = 0; p < packing.n_packs(); ++p) {
        bucket_pack(stratum, packing, p, group, n, base, n_groups, first,
                    bucket, poll);
        const std::size_t v_end = packing.pack[p + 1];
        for (std::size_t g = 0; g < n_groups; ++g) {
            const std::size_t begin = first[g];
            const std::size_t end = first[g + 1];
            std::size_t entries = 0;
            for (std::size_t v = packing.pack[p]; v < v_end; ++v) {
                for (std::size_t i = begin; i < end; ++i) {
                    const std::size_t s = unpack(bucket[i], packing, variable_first, v);
                    if (seen[s] != g + 1) {
                        seen[s] = g + 1;
                        ++entries;
                    }
                }
            }
            entry_first[g + 1] += entries;
            poll((end - begin) * (v_end - packing.pack[p]) + 1);
        }
    }
    for (std::size_t g = 0; g < n_groups; ++g) entry_first[g + 1] += entry_first[g];
    return entry_first[n_groups];
}

void compress_variable_entries(const int* const* stratum,
                               std::size_t n_variables,
                               const std::size_t* variable_first,
                               const int* group, std::size_t n,
                               const row_id_bases& base,
                               std::size_t n_groups, std::size_t* first,
                               int* bucket, const std::size_t* entry_first,
                               int* entry_stratum, double* entry_count,
                               const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const variable_packing packing(variable_first, n_variables);
    std::vector<double> sum(variable_first[n_variables], 0.0);
    std::vector<int> met;
    // The packs from the last, which the bucket still holds: each group's
    // entries are written from its end backwards, a pack's before the
    // entries of the packs after it.
    scratch_vector<std::size_t> end_of(entry_first + 1, entry_first + n_groups + 1);
    for (std::size_t p = packing.n_packs(); p-- > 0;) {
        if (p + 1 < packing.n_packs()) {
            bucket_pack(stratum, packing, p, group, n, base, n_groups,
                        first, bucket, poll);
        }
        const std::size_t v_end = packing.pack[p + 1];
        for (std::size_t g = 0; g < n_groups; ++g) {
            const std::size_t begin = first[g];
            const std::size_t end = first[g + 1];
            poll(2 * (end - begin) * (v_end - packing.pack[p]) + 1);
            met.clear();
            for (std::size_t v = packing.pack[p]; v < v_end; ++v) {
                // Each variable's strata, sorted; the variables' ranges
                // follow one another, so met ends up increasing.
                const std::size_t from = met.size();
                for (std::size_t i = begin; i < end; ++i) {
                    const std::size_t s = unpack(bucket[i], packing, variable_first, v);
                    if (sum[s] == 0.0) met.push_back(static_cast<int>(s));
                    sum[s] += 1.0;
                }
                std::sort(met.begin() + static_cast<std::ptrdiff_t>(from), met.end());
            }
            std::size_t out = end_of[g] - met.size();
            end_of[g] = out;
            for (int s : met) {
                entry_stratum[out] = s;
                entry_count[out] = sum[s];
                sum[s] = 0.0;
                ++out;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Group statistics and the default order.

void stratum_totals(const group_counts& groups, double* totals) {
    std::fill(totals, totals + groups.n_strata, 0.0);
    const std::size_t entries = groups.first[groups.n_groups];
    for (std::size_t e = 0; e < entries; ++e) {
        totals[groups.stratum[e]] += groups.count[e];
    }
}

std::size_t rss_exact_work_limit(const group_counts& groups) {
    const std::size_t entries = groups.first[groups.n_groups];
    return 64 * (entries + groups.n_groups) + groups.n_strata;
}

void group_size_rss(const group_counts& groups, const double* totals,
                    int n_folds, double* size, double* rss,
                    const interrupt_hook& interrupt) {
    group_size_rss(groups, totals, n_folds, size, rss,
                   rss_exact_work_limit(groups), interrupt);
}

void group_size_rss(const group_counts& groups, const double* totals,
                    int n_folds, double* size, double* rss,
                    std::size_t exact_work_limit,
                    const interrupt_hook& interrupt) {
    group_size_rss_in_form(groups, totals, n_folds, size, rss,
                           rss_form_for(groups, exact_work_limit, interrupt), interrupt);
}

rss_form rss_form_for(const group_counts& groups, std::size_t exact_work_limit,
                      const interrupt_hook& interrupt) {
    // The sum over the strata from a group's first one to the last, term by
    // term, costs the strata above its first one: with many strata and small
    // groups that grows as groups x strata. Then each group's sum is formed
    // from its own entries instead, the squares of all expected counts
    // corrected by its entries, which differs from the term-by-term sum
    // only by rounding.
    interrupt_poll poll(interrupt);
    std::size_t exact_work = 0;
    for (std::size_t g = 0; g < groups.n_groups && exact_work <= exact_work_limit; ++g) {
        const std::size_t begin = groups.first[g];
        if (begin < groups.first[g + 1]) {
            exact_work += groups.n_strata - static_cast<std::size_t>(groups.stratum[begin]);
        }
        poll();
    }
    return exact_work <= exact_work_limit ? RSS_TERM_BY_TERM : RSS_FROM_ENTRIES;
}

void group_size_rss_in_form(const group_counts& groups, const double* totals,
                            int n_folds, double* size, double* rss, rss_form form,
                            const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const std::size_t n_strata = groups.n_strata;
    const double k = static_cast<double>(n_folds);
    std::vector<double> expected(n_strata);
    for (std::size_t s = 0; s < n_strata; ++s) expected[s] = totals[s] / k;
    // Every group's sum starts with the squares of the expected counts of the
    // strata below its first one, in the same order: kept as prefix sums.
    std::vector<double> prefix(n_strata + 1, 0.0);
    for (std::size_t s = 0; s < n_strata; ++s) {
        const double diff = 0.0 - expected[s];
        prefix[s + 1] = prefix[s] + diff * diff;
    }
    poll(2 * n_strata);
    const bool term_by_term = form == RSS_TERM_BY_TERM;
    const int size_end = static_cast<int>(size_strata_end(groups));
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        const std::size_t begin = groups.first[g];
        const std::size_t end = groups.first[g + 1];
        double observations = 0.0;
        for (std::size_t e = begin; e < end && groups.stratum[e] < size_end; ++e) {
            observations += groups.count[e];
        }
        size[g] = observations;
        if (begin == end) {
            rss[g] = prefix[n_strata];
            poll();
            continue;
        }
        std::size_t s = static_cast<std::size_t>(groups.stratum[begin]);
        if (!term_by_term) {
            double correction = 0.0;
            for (std::size_t e = begin; e < end; ++e) {
                const double held_diff = groups.count[e] - expected[groups.stratum[e]];
                const double empty_diff = 0.0 - expected[groups.stratum[e]];
                correction += held_diff * held_diff - empty_diff * empty_diff;
            }
            rss[g] = prefix[n_strata] + correction;
            poll(2 * (end - begin) + 1);
            continue;
        }
        poll(n_strata - s + (end - begin) + 1);
        double sum_sq = prefix[s];
        std::size_t e = begin;
        for (; s < n_strata; ++s) {
            double held = 0.0;
            if (e < end && static_cast<std::size_t>(groups.stratum[e]) == s) {
                held = groups.count[e++];
            }
            const double diff = held - expected[s];
            sum_sq += diff * diff;
        }
        rss[g] = sum_sq;
    }
}

namespace {

// An unsigned image of a double that orders as the doubles do, 0 and -0
// alike.
std::uint64_t ordered_bits(double x) {
    if (x == 0.0) x = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63);
}

// Sorts (key, id) pairs, given in increasing id, by decreasing key, then
// increasing id. Short runs by comparison; longer ones by a stable radix
// sort on the keys' bytes, which keeps equal keys in increasing id and
// skips the bytes that all keys share (most of a double's, for values of
// one scale). buffer is working storage; polls between the passes.
void sort_decreasing_then_id(scratch_vector<std::pair<double, int>>& keyed,
                             scratch_vector<std::pair<double, int>>& buffer,
                             interrupt_poll& poll) {
    const std::size_t n = keyed.size();
    if (n < 256) {
        std::sort(keyed.begin(), keyed.end(),
                  [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
                      return a.first > b.first || (a.first == b.first && a.second < b.second);
                  });
        poll(16 * n);
        return;
    }
    // Decreasing values give increasing keys.
    auto key_of = [](const std::pair<double, int>& item) { return ~ordered_bits(item.first); };
    std::vector<std::size_t> count(8 * 256, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = key_of(keyed[i]);
        for (unsigned d = 0; d < 8; ++d) ++count[d * 256 + ((key >> (8 * d)) & 0xff)];
    }
    poll(8 * n);
    buffer.resize(n);
    const std::uint64_t first_key = key_of(keyed[0]);
    for (unsigned d = 0; d < 8; ++d) {
        std::size_t* digit = &count[d * 256];
        if (digit[(first_key >> (8 * d)) & 0xff] == n) continue;
        std::size_t position = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            const std::size_t c = digit[b];
            digit[b] = position;
            position += c;
        }
        for (std::size_t i = 0; i < n; ++i) {
            buffer[digit[(key_of(keyed[i]) >> (8 * d)) & 0xff]++] = keyed[i];
        }
        keyed.swap(buffer);
        poll(2 * n);
    }
}

}  // namespace

void default_placement_order(const double* size, const double* rss,
                             std::size_t n_groups, int* order,
                             const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    auto by_size_rss_id = [&](int a, int b) {
        if (size[a] != size[b]) return size[a] > size[b];
        if (rss[a] != rss[b]) return rss[a] > rss[b];
        return a < b;
    };
    // Sizes are whole numbers. The few groups too large for a small counting
    // table come first, in one comparison sort; a counting pass puts the
    // others in decreasing size, ids increasing within a size, and a sort
    // within each size orders them by rss. The table stays small because
    // fresh memory is costly to touch.
    const double table_limit = 65536.0;
    std::size_t n_large = 0;
    double largest_small = 0.0;
    for (std::size_t g = 0; g < n_groups; ++g) {
        if (size[g] >= table_limit) {
            order[n_large++] = static_cast<int>(g);
        } else if (size[g] > largest_small) {
            largest_small = size[g];
        }
    }
    std::sort(order, order + n_large, by_size_rss_id);
    poll(n_groups + 16 * n_large);

    // end[m] ends the groups whose size is largest_small - m: first it
    // counts them, then it serves as the fill position, and after the fill
    // it is the end of their run.
    const std::size_t n_sizes = static_cast<std::size_t>(largest_small) + 1;
    std::vector<std::size_t> end(n_sizes, 0);
    for (std::size_t g = 0; g < n_groups; ++g) {
        if (size[g] < table_limit) {
            ++end[static_cast<std::size_t>(largest_small - size[g])];
        }
    }
    poll(n_groups + n_sizes);
    std::size_t position = n_large;
    for (std::size_t m = 0; m < n_sizes; ++m) {
        const std::size_t count = end[m];
        end[m] = position;
        position += count;
    }
    for (std::size_t g = 0; g < n_groups; ++g) {
        if (size[g] < table_limit) {
            order[end[static_cast<std::size_t>(largest_small - size[g])]++] =
                static_cast<int>(g);
        }
    }
    // Within a size: decreasing rss, then increasing id. The keys are copied
    // next to the ids so that the sort reads memory in order.
    scratch_vector<std::pair<double, int>> keyed, merged;
    std::size_t begin = n_large;
    for (std::size_t m = 0; m < n_sizes; ++m) {
        const std::size_t length = end[m] - begin;
        poll(length + 1);
        if (length > 1) {
            keyed.resize(length);
            for (std::size_t i = 0; i < length; ++i) {
                const int g = order[begin + i];
                keyed[i] = std::make_pair(rss[g], g);
            }
            sort_decreasing_then_id(keyed, merged, poll);
            for (std::size_t i = 0; i < length; ++i) order[begin + i] = keyed[i].second;
        }
        begin = end[m];
    }
}

void spread_placement_order(const group_counts& groups, int* order,
                            const interrupt_hook& interrupt) {
    interrupt_poll poll(interrupt);
    const std::size_t n_strata = groups.n_strata;
    const double strata = static_cast<double>(n_strata);
    // Each group's counts are laid out over all strata and summed as numpy
    // sums them: where strata lie apart in the pairwise sums changes the
    // rounding, and groups whose spreads are equal but for it must come in
    // numpy's order. The work, groups x strata, is below that of the
    // placements that follow, which score every stratum for every group.
    std::vector<double> row(n_strata, 0.0);
    scratch_vector<std::pair<double, int>> keyed(groups.n_groups), buffer;
    for (std::size_t g = 0; g < groups.n_groups; ++g) {
        const std::size_t begin = groups.first[g], end = groups.first[g + 1];
        for (std::size_t e = begin; e < end; ++e) row[groups.stratum[e]] = groups.count[e];
        const double mean = numpy_pairwise_sum(row.data(), n_strata) / strata;
        // row becomes the squared deviations, then is cleared.
        for (std::size_t s = 0; s < n_strata; ++s) {
            const double d = row[s] - mean;
            row[s] = d * d;
        }
        const double spread = std::sqrt(numpy_pairwise_sum(row.data(), n_strata) / strata);
        std::fill(row.begin(), row.end(), 0.0);
        poll(3 * n_strata + 1);
        keyed[g] = std::make_pair(spread, static_cast<int>(g));
    }
    sort_decreasing_then_id(keyed, buffer, poll);
    for (std::size_t i = 0; i < groups.n_groups; ++i) order[i] = keyed[i].second;
}

// ---------------------------------------------------------------------------
// Placement.

void place_groups(const group_counts& groups, const double* totals,
                  const int* order, int n_folds, placement_rule rule,
                  int* group_fold, const interrupt_hook& interrupt) {
    if (rule == RULE_SKLEARN) {
        place_groups_as_sklearn(groups, totals, order, n_folds, group_fold, interrupt);
        return;
    }
    // Work per group, in the poll's units: the shares of its entries in
    // every fold, and with "balance" every stratum's deviation per fold.
    interrupt_poll poll(interrupt);
    const placement_prefetch prefetch(groups, order);
    const std::size_t k = static_cast<std::size_t>(n_folds);
    if (rule == RULE_GREEDY) {
        greedy_placer placer(groups, totals, n_folds);
        for (std::size_t i = 0; i < groups.n_groups; ++i) {
            prefetch.ahead_of(i);
            const std::size_t g = static_cast<std::size_t>(order[i]);
            poll((groups.first[g + 1] - groups.first[g]) * k + k);
            group_fold[g] = placer.place(g);
        }
    } else {
        balance_placer placer(groups, totals, n_folds,
                              rule == RULE_BALANCE_RELATIVE_TIES);
        for (std::size_t i = 0; i < groups.n_groups; ++i) {
            prefetch.ahead_of(i);
            const std::size_t g = static_cast<std::size_t>(order[i]);
            poll(((groups.first[g + 1] - groups.first[g]) * k + groups.n_strata) * k);
            group_fold[g] = placer.place(g);
        }
    }
}
