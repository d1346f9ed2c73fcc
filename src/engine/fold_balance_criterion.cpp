// The criterion that fold_balance() reports (see fold_balance_figures.h).
#include "fold_balance_figures.h"

#include <vector>
#include "extended_moments.h"

// Goes from counts to shares, from shares to one standard deviation per stratum, and from those to
// one mean per variable, which are averaged in turn, so a variable with many strata weighs no more
// than one with few. stratum_sd needs room for the strata of all variables, variable_criterion for
// n_variables values.
double fold_balance_criterion(const fold_count_table& table, double* stratum_sd,
                              double* variable_criterion) {
    check_fold_count_table(table);
    const std::size_t k = table.n_folds;
    const std::size_t n_strata = table.variable_first[table.n_variables];
    // The sides of a split: each side's share of the observations.
    std::vector<double> side_share;
    if (table.sizes != nullptr) {
        const double n = extended_sum(table.sizes, k);
        for (std::size_t f = 0; f < k; ++f) side_share.push_back(table.sizes[f] / n);
    }
    std::vector<double> share(k);
    for (std::size_t s = 0; s < n_strata; ++s) {
        const double* count = table.counts + s * k;
        const double total = extended_sum(count, k);
        // Counts 6 and 4 give shares 0.6 and 0.4, an sd of about 0.141; with sides of sizes 60 and
        // 40 both differences are 0, and so is the sd.
        for (std::size_t f = 0; f < k; ++f) {
            share[f] = count[f] / total;
            if (!side_share.empty()) share[f] = share[f] - side_share[f];
        }
        stratum_sd[s] = extended_sd(share.data(), k);
    }
    for (std::size_t v = 0; v < table.n_variables; ++v) {
        const std::size_t first = table.variable_first[v];
        variable_criterion[v] =
            extended_mean(stratum_sd + first, table.variable_first[v + 1] - first);
    }
    return extended_mean(variable_criterion, table.n_variables);
}
