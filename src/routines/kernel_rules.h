// Rules shared by the kernels: input validation, group runs, the presence
// check and the fold-choice rule. Included by the kernel sources only.
#ifndef QUORVEL_KERNEL_RULES_H
#define QUORVEL_KERNEL_RULES_H

#include <armadillo>
#include <climits>
#include <cmath>
#include "fold_kernels.h"
#include "fold_choice.h"

// Validation pass for input sorted by group id: at each observation the group
// order is tested before the stratum id. Sets max_stratum (from a start of 0)
// and returns the status of the first failing observation, or 0.
inline int validate_sorted_input(const int* strata, const int* group, int n,
                                 int& max_stratum) {
    max_stratum = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && group[i] < group[i - 1]) return STATUS_GROUP_DECREASING;
        if (strata[i] < 0) return STATUS_NEGATIVE_STRATUM;
        if (strata[i] == INT_MAX) return STATUS_STRATUM_TOO_LARGE;
        if (strata[i] > max_stratum) max_stratum = strata[i];
    }
    return STATUS_OK;
}

// A group run is a maximal stretch of equal consecutive group ids.
inline bool run_starts_at(const int* group, int j) {
    return j == 0 || group[j] != group[j - 1];
}

inline bool run_ends_at(const int* group, int n, int j) {
    return j == n - 1 || group[j + 1] != group[j];
}

// Walks input sorted by group id run by run: counts the strata of each run
// into run_count (zeroed at the run's first observation) and calls
// at_run_end(first, last) with the run's first and last positions.
template <class RunEnd>
void for_each_group_run(const int* strata, const int* group, int n,
                        arma::vec& run_count, RunEnd at_run_end) {
    int run_start = 0;
    for (int j = 0; j < n; ++j) {
        if (run_starts_at(group, j)) {
            run_count.zeros();
            run_start = j;
        }
        run_count(strata[j]) += 1.0;
        if (run_ends_at(group, n, j)) at_run_end(run_start, j);
    }
}

// Every id from 0 to the largest must have been counted (exact test with 0).
inline bool all_counted(const arma::vec& counts) {
    for (arma::uword s = 0; s < counts.n_elem; ++s) {
        if (counts(s) == 0.0) return false;
    }
    return true;
}

#endif
