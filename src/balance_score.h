// The arithmetic of the std-balance score, fixed to the last bit: pairwise
// sums over even and odd positions and the two-accumulator variance, every
// operation rounded on its own (the sources are compiled without contraction
// into fused multiply-add). Every score of that kind, whether computed for a
// whole proportion matrix or row by row, goes through these functions.
#ifndef QUORVEL_BALANCE_SCORE_H
#define QUORVEL_BALANCE_SCORE_H

#include <cmath>
#include <cstddef>

// Sum of x[0], x[step], ..., m values: even positions into a, odd into b.
inline double pairwise_sum(const double* x, std::size_t m, std::size_t step) {
    double a = 0.0;
    double b = 0.0;
    std::size_t i = 0;
    for (; i + 1 < m; i += 2) {
        a += x[i * step];
        b += x[(i + 1) * step];
    }
    if (i < m) a += x[i * step];
    return a + b;
}

// Sample standard deviation (normalised by m - 1) of m strided values; 0 for
// m < 2, NaN when rounding makes the variance negative.
inline double sample_sd(const double* x, std::size_t m, std::size_t step) {
    if (m < 2) return 0.0;
    const double count = static_cast<double>(m);
    const double mu = pairwise_sum(x, m, step) / count;
    double sq = 0.0;
    double lin = 0.0;
    std::size_t i = 0;
    for (; i + 1 < m; i += 2) {
        const double t1 = mu - x[i * step];
        const double t2 = mu - x[(i + 1) * step];
        sq += t1 * t1 + t2 * t2;
        lin += t1 + t2;
    }
    if (i < m) {
        const double t = mu - x[i * step];
        sq += t * t;
        lin += t;
    }
    return std::sqrt((sq - lin * lin / count) / (count - 1.0));
}

#endif
