// numpy's summation, to the last bit, for the placements that reproduce
// scikit-learn's: np.sum along a contiguous axis is pairwise (eight
// accumulators, blocks of at most 128), along an outer axis it adds the
// rows one after another.
#ifndef QUORVEL_NUMPY_SUMS_H
#define QUORVEL_NUMPY_SUMS_H

#include <cstddef>

// np.sum of n contiguous doubles.
inline double numpy_pairwise_sum(const double* a, std::size_t n) {
    if (n < 8) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += a[i];
        return sum;
    }
    if (n <= 128) {
        double r[8];
        for (int j = 0; j < 8; ++j) r[j] = a[j];
        std::size_t i = 8;
        for (; i < n - (n % 8); i += 8) {
            for (int j = 0; j < 8; ++j) r[j] += a[i + j];
        }
        double sum = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) sum += a[i];
        return sum;
    }
    std::size_t half = n / 2;
    half -= half % 8;
    return numpy_pairwise_sum(a, half) + numpy_pairwise_sum(a + half, n - half);
}

#endif
