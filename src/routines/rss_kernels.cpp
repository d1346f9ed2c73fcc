// Greedy RSS fold assignment and the group statistics that order its input.
// Both walk input sorted by group id run by run, and keep nothing per group.
#include <armadillo>
#include <limits>
#include "fold_kernels.h"
#include "kernel_rules.h"

namespace {

const double infinity = std::numeric_limits<double>::infinity();

// Stratum count divided by K, one IEEE division per element.
void divide_counts(const arma::vec& counts, int n_folds, arma::vec& out) {
    const double k = static_cast<double>(n_folds);
    for (arma::uword s = 0; s < counts.n_elem; ++s) out(s) = counts(s) / k;
}

// The fold whose counts overlap least with the run's (primary score), ties
// broken by how far the fold would then exceed the expected counts.
int choose_fold_rss(const arma::mat& fold_count, const arma::vec& run_count,
                    const arma::vec& expected, int n_folds) {
    const arma::uword n_strata = run_count.n_elem;
    fold_choice best = {0, infinity, 0.0};
    for (int k = 0; k < n_folds; ++k) {
        double overlap = 0.0;
        for (arma::uword s = 0; s < n_strata; ++s) {
            overlap += fold_count(s, k) * run_count(s);
        }
        double excess = 0.0;
        for (arma::uword s = 0; s < n_strata; ++s) {
            const double term = (fold_count(s, k) - expected(s)) + run_count(s);
            if (term > 0.0) excess += term;
        }
        offer_candidate(best, k, overlap, excess);
    }
    return best.fold;
}

}  // namespace

int stratified_group_cv_RSS(const int* strata, const int* group, int n,
                            int n_folds, int* fold) {
    int max_stratum;
    const int status = validate_sorted_input(strata, group, n, max_stratum);
    if (status != STATUS_OK) return status;

    const arma::uword n_strata = static_cast<arma::uword>(max_stratum) + 1;
    arma::vec stratum_count(n_strata, arma::fill::zeros);
    arma::vec expected(n_strata, arma::fill::zeros);
    arma::vec run_count(n_strata, arma::fill::zeros);
    // A negative K becomes a huge unsigned column count and is refused here.
    arma::mat fold_count(n_strata, static_cast<arma::uword>(n_folds),
                         arma::fill::zeros);

    for (int i = 0; i < n; ++i) {
        stratum_count(strata[i]) += 1.0;
        fold[i] = -1;
    }
    divide_counts(stratum_count, n_folds, expected);
    if (!all_counted(stratum_count)) return STATUS_MISSING_STRATUM;

    for_each_group_run(strata, group, n, run_count, [&](int first, int last) {
        const int f = choose_fold_rss(fold_count, run_count, expected, n_folds);
        for (int i = first; i <= last; ++i) fold[i] = f;
        // With K = 0 there is no column f: Armadillo's bounds check throws.
        fold_count.col(f) += run_count;
    });
    return STATUS_OK;
}

int set_RSS_stats(const int* strata, const int* group, const int* order_key,
                  int n, int n_folds, double* rss, double* neg_size,
                  double* neg_dot, double* min_key) {
    int max_stratum;
    const int status = validate_sorted_input(strata, group, n, max_stratum);
    if (status != STATUS_OK) return status;

    const arma::uword n_strata = static_cast<arma::uword>(max_stratum) + 1;
    arma::vec stratum_count(n_strata, arma::fill::zeros);
    arma::vec expected(n_strata, arma::fill::zeros);
    arma::vec run_count(n_strata, arma::fill::zeros);

    for (int i = 0; i < n; ++i) stratum_count(strata[i]) += 1.0;
    divide_counts(stratum_count, n_folds, expected);
    if (!all_counted(stratum_count)) return STATUS_MISSING_STRATUM;

    for_each_group_run(strata, group, n, run_count, [&](int first, int last) {
        double smallest_key = infinity;
        for (int i = first; i <= last; ++i) {
            const double key = static_cast<double>(order_key[i]);
            if (key < smallest_key) smallest_key = key;
        }
        double sum_sq = 0.0;
        double dot = 0.0;
        for (arma::uword s = 0; s < n_strata; ++s) {
            const double diff = run_count(s) - expected(s);
            sum_sq += diff * diff;
            dot += run_count(s) * expected(s);
        }
        const double size = static_cast<double>(last - first + 1);
        for (int i = first; i <= last; ++i) {
            rss[i] = sum_sq;
            neg_size[i] = -size;
            neg_dot[i] = -dot;
            min_key[i] = smallest_key;
        }
    });
    return STATUS_OK;
}
