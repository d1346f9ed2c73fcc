// The state of the placers that score a candidate fold by how the strata's
// shares spread across the folds ("balance", scikit-learn's): each
// stratum's row of fold counts and shares (count over the stratum's total)
// with its spread across the folds, each fold's observations, and the
// spread of each of the placed group's strata in every candidate fold.
// Placing a group into a candidate changes only the rows of its strata, in
// one column; the other rows keep their spreads, the bits a full rebuild
// gives.
#ifndef QUORVEL_SHARE_ROWS_H
#define QUORVEL_SHARE_ROWS_H

#include <cstddef>
#include <vector>
#include "group_counts.h"

struct share_rows {
    std::size_t n_folds;
    std::vector<double> count;      // stratum s's folds together, at s * n_folds
    std::vector<double> share;      // count / the stratum's total
    std::vector<double> spread;     // per stratum, across the folds
    std::vector<double> fold_size;  // observations per fold
    // Entry e of the group being placed: its stratum's spread with the group
    // in candidate k, at e * n_folds + k.
    std::vector<double> candidate;
    const int size_end;             // strata below it count observations

    // Every fold empty: each row is all zeros, its spread 0.
    share_rows(const group_counts& groups, std::size_t folds)
        : n_folds(folds), count(groups.n_strata * folds, 0.0),
          share(groups.n_strata * folds, 0.0), spread(groups.n_strata, 0.0),
          fold_size(folds, 0.0), candidate(widest_group(groups) * folds, 0.0),
          size_end(static_cast<int>(size_strata_end(groups))) {}

    // The group of width entries (strata, counts) into fold f.
    void place(const int* strata, const double* counts, std::size_t width,
               const double* totals, std::size_t f) {
        double size = 0.0;
        for (std::size_t e = 0; e < width; ++e) {
            const std::size_t s = static_cast<std::size_t>(strata[e]);
            const std::size_t cell = s * n_folds + f;
            count[cell] += counts[e];
            share[cell] = count[cell] / totals[s];
            spread[s] = candidate[e * n_folds + f];
            // Observations: the counts of variable 0 (of every stratum when
            // there is one variable).
            if (strata[e] < size_end) size += counts[e];
        }
        fold_size[f] = size + fold_size[f];
    }
};

#endif
