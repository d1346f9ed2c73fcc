// The figures that fold_balance() reports from a table of fold counts: the
// criterion (how evenly the strata are spread over the folds) and its floor
// (the lowest criterion whole counts allow). Each package tabulates the
// counts in its own idiom and computes the figures here.
#ifndef QUORVEL_FOLD_BALANCE_FIGURES_H
#define QUORVEL_FOLD_BALANCE_FIGURES_H

#include <cstddef>

// counts[s * n_folds + f]: the observations of stratum s in fold f, whole
// numbers, at least 0. The strata of variable v are variable_first[v] ..
// variable_first[v + 1] - 1 (variable_first[0] = 0, n_variables >= 1). With
// sizes (each fold's observations) the folds are the unequal sides of a
// split, and each share is measured against the fold's share of all
// observations rather than against 1 / k; null for folds.
struct fold_count_table {
    const double* counts;
    std::size_t n_folds;
    const std::size_t* variable_first;
    std::size_t n_variables;
    const double* sizes;
};

// Writes to stratum_sd the standard deviation across the folds of each
// stratum's shares (for the sides of a split: of each share less the side's
// share of the observations), to variable_criterion each variable's mean of
// them, and returns the mean of the variables' criteria (each variable
// weighs the same). Throws engine_input_error (engine_error.h) for a table outside the
// domain above.
double fold_balance_criterion(const fold_count_table& table, double* stratum_sd,
                              double* variable_criterion);

// The criterion of the most even split that whole counts allow: each
// stratum's total split over the folds in counts that differ by at most one
// (for the sides of a split: in proportion to the sides' sizes, each count
// the floor or the ceiling of its exact part, the largest remainders
// rounded up). Writes each variable's floor to variable_floor and returns
// their mean. Throws engine_input_error (engine_error.h) as fold_balance_criterion().
double fold_balance_floor(const fold_count_table& table, double* variable_floor);

// Checks the table against the domain above.
void check_fold_count_table(const fold_count_table& table);

#endif
