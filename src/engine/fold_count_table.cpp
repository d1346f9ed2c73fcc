// The domain of a table of fold counts (see fold_balance_figures.h).
#include "fold_balance_figures.h"
#include "engine_error.h"

#include <cmath>
#include <stdexcept>

namespace {

// Whole numbers of observations stay exact in a double up to 2^53.
const double largest_exact_count = 9007199254740992.0;

// NaN fails the first comparison and positive infinity the second, so floor() is left to tell
// fractions from whole numbers.
bool whole_count(double x) {
    return x >= 0.0 && x <= largest_exact_count && x == std::floor(x);
}

}  // namespace

// Offsets are checked before contents: the number of strata, read from the last offset, bounds the
// loop over the counts.
void check_fold_count_table(const fold_count_table& table) {
    if (table.n_folds < 1 || table.n_variables < 1 || table.variable_first == nullptr ||
        table.variable_first[0] != 0) {
        throw engine_input_error(
            "the table must hold at least one fold and one variable, its strata from 0");
    }
    // Offsets must rise strictly: {0, 2, 5} gives variables of 2 and 3 strata, while {0, 2, 2} is
    // refused, as the second variable would have no strata to average.
    for (std::size_t v = 0; v < table.n_variables; ++v) {
        if (table.variable_first[v + 1] <= table.variable_first[v]) {
            throw engine_input_error("every variable must hold at least one stratum");
        }
    }
    const std::size_t n_strata = table.variable_first[table.n_variables];
    for (std::size_t s = 0; s < n_strata; ++s) {
        double total = 0.0;
        for (std::size_t f = 0; f < table.n_folds; ++f) {
            const double count = table.counts[s * table.n_folds + f];
            if (!whole_count(count)) {
                throw engine_input_error("counts must be whole numbers, at least 0");
            }
            total += count;
        }
        // Counts that each pass whole_count() can still sum past 2^53, where a double no longer
        // holds every whole number.
        if (total > largest_exact_count) {
            throw engine_input_error("a stratum's counts must total at most 2^53");
        }
    }
    if (table.sizes == nullptr) return;
    double n = 0.0;
    for (std::size_t f = 0; f < table.n_folds; ++f) {
        if (!whole_count(table.sizes[f])) {
            throw engine_input_error("sizes must be whole numbers, at least 0");
        }
        n += table.sizes[f];
    }
    // A single side may be empty, but the total may not be 0: the sides' shares are divided by it.
    if (!(n > 0.0 && n <= largest_exact_count)) {
        throw engine_input_error("sizes must total at least 1 and at most 2^53");
    }
}
