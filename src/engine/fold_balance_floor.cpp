// The floor under the criterion of fold_balance(): the most even split of
// whole counts (see fold_balance_figures.h).
#include "fold_balance_figures.h"
#include "engine_error.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>
#include "extended_moments.h"

namespace {

// A total split over the folds in counts that differ by at most one, each
// as a share of the total (which folds take the larger counts does not
// change a standard deviation).
void even_split(std::uint64_t total, std::size_t k, std::vector<double>& share) {
    const std::uint64_t each = total / k;
    const std::uint64_t larger = total % k;
    for (std::size_t f = 0; f < k; ++f) {
        share[f] = static_cast<double>(each + (f < larger ? 1 : 0)) / static_cast<double>(total);
    }
}

// A total split in proportion to the sides' sizes: each count the floor of
// its exact part, the largest remainders (the first of equal ones) rounded
// up, which makes the sum of squared deviations, and so their sd, smallest.
// Writes each count's share of the total less the side's share of the
// observations.
void proportional_split(std::uint64_t total, const double* sizes, std::size_t k, double n,
                        std::vector<double>& deviation) {
    const std::uint64_t whole_n = static_cast<std::uint64_t>(n);
    std::vector<std::uint64_t> count(k);
    std::vector<std::uint64_t> remainder(k);
    std::uint64_t placed = 0;
    for (std::size_t f = 0; f < k; ++f) {
        const std::uint64_t size = static_cast<std::uint64_t>(sizes[f]);
        if (size != 0 && total > std::numeric_limits<std::uint64_t>::max() / size) {
            throw engine_input_error("counts and sizes too large to split exactly");
        }
        const std::uint64_t exact = total * size;
        count[f] = exact / whole_n;
        remainder[f] = exact % whole_n;
        placed += count[f];
    }
    std::vector<std::size_t> order(k);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return remainder[a] > remainder[b];
    });
    for (std::uint64_t i = 0; i < total - placed; ++i) ++count[order[i]];
    for (std::size_t f = 0; f < k; ++f) {
        deviation[f] = static_cast<double>(count[f]) / static_cast<double>(total) - sizes[f] / n;
    }
}

}  // namespace

double fold_balance_floor(const fold_count_table& table, double* variable_floor) {
    check_fold_count_table(table);
    const std::size_t k = table.n_folds;
    const std::size_t n_strata = table.variable_first[table.n_variables];
    const double n = table.sizes == nullptr ? 0.0 : extended_sum(table.sizes, k);
    std::vector<double> stratum_floor(n_strata);
    std::vector<double> value(k);
    for (std::size_t s = 0; s < n_strata; ++s) {
        const std::uint64_t total =
            static_cast<std::uint64_t>(extended_sum(table.counts + s * k, k));
        if (table.sizes == nullptr) {
            even_split(total, k, value);
        } else {
            proportional_split(total, table.sizes, k, n, value);
        }
        stratum_floor[s] = extended_sd(value.data(), k);
    }
    for (std::size_t v = 0; v < table.n_variables; ++v) {
        const std::size_t first = table.variable_first[v];
        variable_floor[v] =
            extended_mean(stratum_floor.data() + first, table.variable_first[v + 1] - first);
    }
    return extended_mean(variable_floor, table.n_variables);
}
