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

// The balance criterion from the deviation of every stratum: the mean over
// the strata; with several variables (variable v owning strata
// variable_first[v] .. variable_first[v + 1] - 1) the mean over the variables
// of that mean over each variable's strata, so that each variable weighs the
// same. Means are pairwise sums divided by their number of terms.
inline double balance_criterion(const double* sd, std::size_t n_strata,
                                const std::size_t* variable_first,
                                std::size_t n_variables) {
    if (variable_first == nullptr) {
        return pairwise_sum(sd, n_strata, 1) / static_cast<double>(n_strata);
    }
    auto variable_mean = [&](std::size_t v) {
        const std::size_t m = variable_first[v + 1] - variable_first[v];
        return pairwise_sum(sd + variable_first[v], m, 1) / static_cast<double>(m);
    };
    double a = 0.0;
    double b = 0.0;
    std::size_t v = 0;
    for (; v + 1 < n_variables; v += 2) {
        a += variable_mean(v);
        b += variable_mean(v + 1);
    }
    if (v < n_variables) a += variable_mean(v);
    return (a + b) / static_cast<double>(n_variables);
}

#endif
