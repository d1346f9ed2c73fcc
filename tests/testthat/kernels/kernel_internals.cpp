// Prints the Fold vector that the kernels leave behind on failure paths that
// R never sees (the R boundary drops the vector when it raises an error).
#include "fold_kernels.h"
#include <cstdio>
#include <stdexcept>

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
    return 0;
}
