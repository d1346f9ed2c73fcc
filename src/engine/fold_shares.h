// The fold counts of an assignment with each stratum's shares, the standard
// deviation of every stratum's shares across the folds and the balance
// criterion (their mean; with several variables the mean over the variables
// of each variable's mean), kept up to date while groups change folds. Every
// value is computed as the std-balance score computes it (balance_score.h),
// so a criterion found here equals, to the last bit, the one that the same
// fold counts give from scratch.
#ifndef QUORVEL_FOLD_SHARES_H
#define QUORVEL_FOLD_SHARES_H

#include <cstddef>
#include <vector>
#include "group_counts.h"
#include "group_kinds.h"

struct fold_shares {
    std::size_t n_strata;
    std::size_t n_folds;
    const double* totals;
    // Several variables (group_counts): their offsets, or null for one.
    const std::size_t* variable_first;
    std::size_t n_variables;
    // Several variables: a stratum's weight in the criterion times n_strata,
    // n_strata / (its variable's strata * n_variables). Empty for one.
    std::vector<double> weight;
    std::vector<double> count;  // F(s, k) at s * n_folds + k
    std::vector<double> share;  // F(s, k) / T(s), same layout
    std::vector<double> inverse_total;  // 1 / T(s): the estimates multiply
    std::vector<double> sd;     // per stratum, across the folds
    double criterion;
    double work;  // shares read by trials so far
    std::vector<double> trial_sd;  // scratch: deviations of a trial's strata
};

// Counts of the strata stratum[0..n-1] (increasing) that leave fold `from`
// and join fold `to`. A move carries a group's counts; a swap carries the
// difference of two groups' counts, so a delta may be negative.
struct transfer {
    const int* stratum;
    const double* delta;
    std::size_t n;
    std::size_t from;
    std::size_t to;
};

// The move of a group of kind u from fold `from` to fold `to`: its counts.
inline transfer kind_transfer(const group_kinds& kinds, std::size_t u, std::size_t from,
                              std::size_t to) {
    const std::size_t begin = kinds.first[u];
    return transfer{&kinds.stratum[begin], &kinds.count[begin], kinds.first[u + 1] - begin,
                    from, to};
}

// The counts that go from the fold of a group of kind u to the fold of a
// group of kind v when the two swap: those of kind u less those of kind v,
// zero differences left out; into stratum and delta, and t.stratum, t.delta
// and t.n point at them (t.from and t.to are the caller's).
void swap_difference(const group_kinds& kinds, std::size_t u, std::size_t v,
                     std::vector<int>& stratum, std::vector<double>& delta, transfer& t);

// Fold counts of the groups in group_fold (0 .. n_folds - 1), n_folds >= 1.
void init_fold_shares(const group_counts& groups, const double* totals,
                      std::size_t n_folds, const int* group_fold,
                      fold_shares& shares);

// Whether the criterion after the transfer would be strictly below bar; if
// so, it is written to criterion. Leaves the shares as they were. A quick
// estimate turns down first the transfers that it shows, beyond any
// rounding, not to reach below bar; the others are decided on the criterion
// computed exactly.
bool transfer_lowers(fold_shares& shares, const transfer& t, double bar,
                     double& criterion);

// The criterion after the transfer, whether it rises or falls, computed
// exactly. Leaves the shares as they were.
double transferred_criterion(fold_shares& shares, const transfer& t);

void apply_transfer(fold_shares& shares, const transfer& t);

// Whether every stratum's fold counts differ by at most 1: the criterion is
// at its floor.
bool shares_at_floor(const fold_shares& shares);

#endif
