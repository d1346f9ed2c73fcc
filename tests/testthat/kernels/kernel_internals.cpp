// Prints what R never sees: the Fold vector that the kernels leave behind on
// failure paths (the R boundary drops it when it raises an error), and the
// choices of the fold-choice rule for given scores.
#include "fold_kernels.h"
#include "kernel_rules.h"
#include <cstdio>
#include <limits>
#include <stdexcept>

// The fold chosen among candidates with the given scores, from the start
// values of the std-balance kernels (secondary +inf) or the RSS kernel (0).
static int choose(const double* primary, const double* secondary, int k,
                  double start_secondary) {
    fold_choice best = {0, std::numeric_limits<double>::infinity(), start_secondary};
    for (int i = 0; i < k; ++i) offer_candidate(best, i, primary[i], secondary[i]);
    return best.fold;
}

static void show(const char* label, int status, const int* fold, int n) {
    std::printf("%s %d", label, status);
    for (int i = 0; i < n; ++i) std::printf(" %d", fold[i]);
    std::printf("\n");
}

int main() {
    const int strata_gap[] = {0, 2}, group_gap[] = {1, 2};
    const int strata_neg[] = {0, -1}, group_ok[] = {1, 2};
    const int strata_two[] = {0, 1, 1}, group_two[] = {1, 1, 2};
    int fold[3];

    typedef int (*kernel)(const int*, const int*, int, int, int*);
    const kernel kernels[] = {stratified_group_cv_RSS,
                              stratified_group_cv_VelkoraLimitedMemory,
                              stratified_group_cv_Velkora};
    const char* names[] = {"rss", "limited", "dense"};
    for (int k = 0; k < 3; ++k) {
        const int dense_gap[] = {0, 1};
        fold[0] = fold[1] = fold[2] = 7;
        show(names[k], kernels[k](strata_gap, k == 2 ? dense_gap : group_gap, 2, 2, fold), fold, 2);
        fold[0] = fold[1] = fold[2] = 7;
        show(names[k], kernels[k](strata_neg, group_ok, 2, 2, fold), fold, 2);
        const int dense_two[] = {0, 0, 1};
        fold[0] = fold[1] = fold[2] = 7;
        try {
            kernels[k](strata_two, k == 2 ? dense_two : group_two, 3, 0, fold);
        } catch (const std::out_of_range&) {
            show(names[k], -1, fold, 3);
        }
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double chain_p[] = {1, 1.0009765625, 1.001953125}, chain_s[] = {5, 4, 3};
    const double wide_p[] = {1, 1.001953125}, wide_s[] = {5, 0};
    const double lower_p[] = {2, 1.9990234375}, lower_s[] = {1, 9};
    const double equal_p[] = {1, 1}, equal_s[] = {3, 3};
    const double nan_p[] = {nan, 4, nan}, nan_s[] = {0, 9, 0};
    const double all_nan_p[] = {nan, nan}, all_nan_s[] = {1, 0};
    std::printf("rule %d %d %d %d %d %d %d\n", choose(chain_p, chain_s, 3, 0.0),
                choose(wide_p, wide_s, 2, 0.0), choose(lower_p, lower_s, 2, 0.0),
                choose(equal_p, equal_s, 2, 0.0), choose(nan_p, nan_s, 3, 0.0),
                choose(all_nan_p, all_nan_s, 2, 0.0),
                choose(chain_p, chain_s, 3, std::numeric_limits<double>::infinity()));
    return 0;
}
