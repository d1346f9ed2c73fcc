// "greedy": the fold whose counts overlap least with the group's (primary),
// near ties going to the fold that would least exceed the expected counts.
//
// The overlap runs over the group's strata only (the other terms are +0 and
// leave an exact sum unchanged). The excess runs over every stratum, so it
// is computed only when the tie rule needs it.
#include "greedy_placer.h"

#include <cmath>
#include <limits>
#include <vector>

#include "fold_choice.h"
#include "placement_loop.h"

namespace {

const double infinity = std::numeric_limits<double>::infinity();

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

}  // namespace

void place_groups_by_overlap(const group_counts& groups, const double* totals,
                             const int* order, int n_folds, int* group_fold,
                             const interrupt_hook& interrupt) {
    greedy_placer placer(groups, totals, n_folds);
    const std::size_t k = static_cast<std::size_t>(n_folds);
    // The shares of the group's entries in every fold.
    place_in_order(groups, order, placer, [&](std::size_t width) { return width * k + k; },
                   group_fold, interrupt);
}
