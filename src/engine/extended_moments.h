// Means and standard deviations summed in extended precision (long double):
// the arithmetic of the figures that fold_balance() reports in both
// packages, the same as that of R's mean(), colMeans() and colSums(), so
// that a report computed in either language agrees with one computed from
// its tables in R.
#ifndef QUORVEL_EXTENDED_MOMENTS_H
#define QUORVEL_EXTENDED_MOMENTS_H

#include <cmath>
#include <cstddef>

// Sum of n values, rounded to a double at the end only.
inline double extended_sum(const double* x, std::size_t n) {
    long double sum = 0.0L;
    for (std::size_t i = 0; i < n; ++i) sum += x[i];
    return static_cast<double>(sum);
}

// Mean of n values: the extended sum divided by n, then corrected by the
// mean of the residuals.
inline double extended_mean(const double* x, std::size_t n) {
    long double sum = 0.0L;
    for (std::size_t i = 0; i < n; ++i) sum += x[i];
    sum /= static_cast<long double>(n);
    if (std::isfinite(static_cast<double>(sum))) {
        long double residual = 0.0L;
        for (std::size_t i = 0; i < n; ++i) residual += x[i] - sum;
        sum += residual / static_cast<long double>(n);
    }
    return static_cast<double>(sum);
}

// Sample standard deviation (normalised by n - 1) of n values, 0 for n < 2:
// the mean rounded to a double, each deviation and its square in doubles,
// the squares summed in extended precision.
inline double extended_sd(const double* x, std::size_t n) {
    if (n < 2) return 0.0;
    long double sum = 0.0L;
    for (std::size_t i = 0; i < n; ++i) sum += x[i];
    const double mean = static_cast<double>(sum / static_cast<long double>(n));
    long double squares = 0.0L;
    for (std::size_t i = 0; i < n; ++i) {
        const double centred = x[i] - mean;
        squares += centred * centred;
    }
    return std::sqrt(static_cast<double>(squares) / static_cast<double>(n - 1));
}

#endif
