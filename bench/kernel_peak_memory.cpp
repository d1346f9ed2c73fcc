// One call of a fold-assignment kernel on n observations sorted by group,
// for measuring its peak heap under valgrind's massif.
// Usage: kernel_peak_memory <limited|dense|rss> <n> <groups> <strata> <folds>
#include "fold_kernels.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const int n = std::atoi(argv[2]), n_groups = std::atoi(argv[3]);
    const int n_strata = std::atoi(argv[4]), n_folds = std::atoi(argv[5]);
    std::vector<int> strata(n), group(n), fold(n);
    for (int i = 0; i < n; ++i) {
        group[i] = static_cast<int>(static_cast<long long>(i) * n_groups / n);
        strata[i] = static_cast<int>((i * 2654435761u) % n_strata);
    }
    int status;
    if (std::strcmp(argv[1], "limited") == 0) {
        status = stratified_group_cv_VelkoraLimitedMemory(strata.data(), group.data(), n, n_folds, fold.data());
    } else if (std::strcmp(argv[1], "dense") == 0) {
        status = stratified_group_cv_Velkora(strata.data(), group.data(), n, n_folds, fold.data());
    } else {
        status = stratified_group_cv_RSS(strata.data(), group.data(), n, n_folds, fold.data());
    }
    std::printf("status %d, last fold %d\n", status, fold[n - 1]);
    return status;
}
