// Compares the std-balance score of the kernels with Armadillo's own
// mean(stddev(P, 0, 1)) on random proportion matrices, bit for bit.
// Build and run: bash tools/check_score_arithmetic.sh
#include "../src/routines/std_balance_kernels.cpp"
#include <cstdio>
#include <cstring>
#include <random>

int main() {
    // The fixed seed and plain modulo draws, with no library distribution, give the same matrices
    // on every run.
    std::mt19937_64 rng(12345);
    long cases = 0, differ = 0;
    for (int rep = 0; rep < 200000; ++rep) {
        const arma::uword n_strata = 1 + rng() % 12;
        const arma::uword n_folds = 1 + rng() % 16;
        arma::mat counts(n_strata, n_folds);
        arma::vec totals(n_strata, arma::fill::zeros);
        for (arma::uword s = 0; s < n_strata; ++s) {
            for (arma::uword k = 0; k < n_folds; ++k) {
                counts(s, k) = static_cast<double>(rng() % (1 + rep % 50));
                totals(s) += counts(s, k);
            }
            // Keeps every stratum total above zero. When rep is a multiple of 50 the draws are
            // modulo 1, so all counts are 0 and each stratum gets its single observation here, in
            // fold 0.
            if (totals(s) == 0.0) { counts(s, 0) = 1.0; totals(s) = 1.0; }
        }
        arma::mat proportion(n_strata, n_folds);
        fill_proportions(counts, totals, proportion);
        arma::vec deviation(n_strata);
        const double ours = std_balance_score(proportion, deviation);
        // Norm type 0 divides by K - 1, and dimension 1 takes each stratum's deviation across the
        // folds.
        const double theirs = arma::mean(arma::vec(arma::stddev(proportion, 0, 1)));
        ++cases;
        // Comparing bytes also tells 0.0 from -0.0; two NaNs agree whatever their bits.
        if (std::memcmp(&ours, &theirs, sizeof(double)) != 0 &&
            !(std::isnan(ours) && std::isnan(theirs))) {
            // The increment comes first, so every difference is counted though only five are
            // printed.
            if (++differ <= 5) std::printf("differ: S=%llu K=%llu %.17g %.17g\n",
                (unsigned long long)n_strata, (unsigned long long)n_folds, ours, theirs);
        }
    }
    std::printf("%ld cases, %ld differ\n", cases, differ);
    return differ == 0 ? 0 : 1;
}
