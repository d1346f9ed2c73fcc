// Std-balance fold assignment: each group goes to the fold that minimises the
// mean over strata of the standard deviation, across folds, of the stratum's
// share in each fold. The dense kernel takes group ids 0..G-1 in any order;
// the limited-memory kernel takes input sorted by group id and keeps nothing
// per group. Both share one candidate loop and differ only in the secondary
// score (the size of the candidate fold before the unit is added).
//
// The primary score is compared without tolerance whenever it is smaller, so
// its arithmetic is fixed to the last bit: pairwise sums over even and odd
// positions, and the two-accumulator variance, with every operation rounded
// on its own (the sources are compiled without contraction into FMA).
#include <armadillo>
#include <cmath>
#include <cstdint>
#include <limits>
#include "fold_kernels.h"
#include "kernel_rules.h"
#include "balance_score.h"

namespace {

const double infinity = std::numeric_limits<double>::infinity();

// Mean over strata of the standard deviation of each row of the proportion
// matrix; the row deviations are left in deviation.
double std_balance_score(const arma::mat& proportion, arma::vec& deviation) {
    const arma::uword n_strata = proportion.n_rows;
    const arma::uword n_folds = proportion.n_cols;
    const double* p = proportion.memptr();
    for (arma::uword s = 0; s < n_strata; ++s) {
        deviation(s) = sample_sd(p + s, n_folds, n_strata);
    }
    return pairwise_sum(deviation.memptr(), n_strata, 1) /
           static_cast<double>(n_strata);
}

// Shares of each stratum's total held by each fold.
void fill_proportions(const arma::mat& fold_count, const arma::vec& totals,
                      arma::mat& proportion) {
    const arma::uword n_strata = fold_count.n_rows;
    for (arma::uword k = 0; k < fold_count.n_cols; ++k) {
        const double* counts = fold_count.colptr(k);
        double* shares = proportion.colptr(k);
        for (arma::uword s = 0; s < n_strata; ++s) {
            shares[s] = counts[s] / totals(s);
        }
    }
}

// Scores every candidate fold k by adding the unit's stratum counts to it
// tentatively, and returns the chosen fold. fold_count is restored exactly
// (whole numbers) after each candidate. With K = 0 there is no candidate and
// the result is fold 0.
template <class SecondaryScore>
int choose_fold_std_balance(arma::mat& fold_count, const arma::vec& totals,
                            const arma::vec& unit_count, arma::mat& proportion,
                            arma::vec& deviation, int n_folds,
                            SecondaryScore secondary_score) {
    fold_choice best = {0, infinity, infinity};
    for (int k = 0; k < n_folds; ++k) {
        fold_count.col(k) += unit_count;
        fill_proportions(fold_count, totals, proportion);
        const double primary = std_balance_score(proportion, deviation);
        fold_count.col(k) -= unit_count;
        offer_candidate(best, k, primary, secondary_score(k));
    }
    return best.fold;
}

}  // namespace

int stratified_group_cv_Velkora(const int* strata, const int* group, int n,
                                int n_folds, int* fold) {
    int max_stratum = 0;
    int max_group = 0;
    for (int i = 0; i < n; ++i) {
        if (strata[i] < 0) return STATUS_NEGATIVE_STRATUM;
        if (group[i] < 0) return STATUS_NEGATIVE_GROUP;
        if (strata[i] == INT_MAX) return STATUS_STRATUM_TOO_LARGE;
        if (group[i] == INT_MAX) return STATUS_GROUP_TOO_LARGE;
        if (strata[i] > max_stratum) max_stratum = strata[i];
        if (group[i] > max_group) max_group = group[i];
    }

    const arma::uword n_strata = static_cast<arma::uword>(max_stratum) + 1;
    const arma::uword n_groups = static_cast<arma::uword>(max_group) + 1;
    const arma::uword n_cols = static_cast<arma::uword>(n_folds);
    arma::vec group_size(n_groups, arma::fill::zeros);
    arma::vec stratum_count(n_strata, arma::fill::zeros);
    arma::vec unit_count(n_strata, arma::fill::zeros);
    arma::vec deviation(n_strata, arma::fill::zeros);
    // A negative K becomes a huge unsigned column count and is refused here.
    arma::mat proportion(n_strata, n_cols, arma::fill::zeros);
    arma::mat group_count(n_strata, n_groups, arma::fill::zeros);
    arma::mat fold_count(n_strata, n_cols, arma::fill::zeros);
    arma::Col<arma::s64> group_fold(n_groups, arma::fill::zeros);

    for (int i = 0; i < n; ++i) {
        group_count(strata[i], group[i]) += 1.0;
        stratum_count(strata[i]) += 1.0;
        group_size(group[i]) += 1.0;
    }
    if (!all_counted(group_size)) return STATUS_MISSING_GROUP;
    if (!all_counted(stratum_count)) return STATUS_MISSING_STRATUM;

    auto fold_total = [&](int k) { return arma::accu(fold_count.col(k)); };
    for (arma::uword g = 0; g < n_groups; ++g) {
        unit_count = group_count.col(g);
        const int f = choose_fold_std_balance(fold_count, stratum_count,
                                              unit_count, proportion,
                                              deviation, n_folds, fold_total);
        group_fold(g) = f;
        // With K = 0 there is no column f: Armadillo's bounds check throws.
        fold_count.col(f) += unit_count;
    }

    for (int i = 0; i < n; ++i) {
        fold[i] = static_cast<int>(group_fold(group[i]));
    }
    return STATUS_OK;
}

int stratified_group_cv_VelkoraLimitedMemory(const int* strata,
                                             const int* group, int n,
                                             int n_folds, int* fold) {
    int max_stratum;
    const int status = validate_sorted_input(strata, group, n, max_stratum);
    if (status != STATUS_OK) return status;

    const arma::uword n_strata = static_cast<arma::uword>(max_stratum) + 1;
    const arma::uword n_cols = static_cast<arma::uword>(n_folds);
    arma::vec stratum_count(n_strata, arma::fill::zeros);
    // A negative K becomes a huge unsigned length and is refused here.
    arma::vec fold_size(n_cols, arma::fill::zeros);
    arma::vec run_count(n_strata, arma::fill::zeros);
    arma::vec deviation(n_strata, arma::fill::zeros);
    arma::mat proportion(n_strata, n_cols, arma::fill::zeros);
    arma::mat fold_count(n_strata, n_cols, arma::fill::zeros);

    for (int i = 0; i < n; ++i) {
        stratum_count(strata[i]) += 1.0;
        fold[i] = -1;
    }
    if (!all_counted(stratum_count)) return STATUS_MISSING_STRATUM;

    auto placed_size = [&](int k) { return fold_size(k); };
    for_each_group_run(strata, group, n, run_count, [&](int first, int last) {
        const int f = choose_fold_std_balance(fold_count, stratum_count,
                                              run_count, proportion,
                                              deviation, n_folds, placed_size);
        for (int i = first; i <= last; ++i) fold[i] = f;
        // With K = 0 there is no column f: Armadillo's bounds check throws.
        fold_count.col(f) += run_count;
        const int run_length = last - first + 1;
        fold_size(f) = static_cast<double>(run_length) + fold_size(f);
    });
    return STATUS_OK;
}
