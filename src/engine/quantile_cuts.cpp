/*
 * Turns sorted distinct values and their weights into quantile cuts, and then values into bin
 * numbers. quantile_cuts() checks the input while it adds the weights into running totals, and
 * order_statistic() searches those totals for the value at a sorted position, so the rows are
 * never expanded. quantile_bins() depends only on the cuts it is given and can run on other values
 * than those that made them.
 */
#include "quantile_cuts.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "fold_engine.h"

namespace {

// The value of the row at 1-based position `position` when the rows are
// sorted: the first distinct value whose rows reach past position - 1.
double order_statistic(const double* distinct, const std::vector<double>& ends,
                       double position) {
    // With running totals 2 and 5, position 2 looks for a total above 1 and finds the first value;
    // position 3 needs one above 2 and finds the second.
    const auto at = std::upper_bound(ends.begin(), ends.end(), position - 1.0);
    const std::size_t j = static_cast<std::size_t>(at - ends.begin());
    return distinct[j < ends.size() ? j : ends.size() - 1];
}

}  // namespace

std::size_t quantile_cuts(const double* distinct, const double* weight,
                          std::size_t n_distinct, std::size_t bins, double* cuts) {
    if (n_distinct == 0) throw engine_input_error("quantile cuts need at least one value");
    if (bins == 0) throw engine_input_error("quantile cuts need at least one bin");
    // Running totals of the rows: whole counts add up exactly up to 2^53.
    std::vector<double> ends(n_distinct);
    double rows = 0.0;
    for (std::size_t j = 0; j < n_distinct; ++j) {
        if (!(weight[j] > 0.0) || !std::isfinite(weight[j])) {
            throw engine_input_error("quantile weights must be positive and finite");
        }
        // The negation also catches a NaN beside another value; a single NaN has no neighbour and
        // is caught after the loop.
        if (j > 0 && !(distinct[j - 1] < distinct[j])) {
            throw engine_input_error("quantile values must be distinct and increasing");
        }
        rows += weight[j];
        ends[j] = rows;
    }
    if (std::isnan(distinct[0]) || !std::isfinite(rows)) {
        throw engine_input_error("quantile values must be numbers with a finite total weight");
    }
    // Fractional weights may total less than one row; the span is then 0 and every quantile is the
    // first value.
    const double span = rows - 1.0 > 0.0 ? rows - 1.0 : 0.0;
    std::size_t n_cuts = 0;
    for (std::size_t i = 1; i < bins; ++i) {
        const double probability = static_cast<double>(i) / static_cast<double>(bins);
        // Values 10, 20, 30 with weights 1, 1, 2 and two bins: index = 1 + 3 * 0.5 = 2.5,
        // positions 2 and 3 hold 20 and 30, and the cut is 25.
        const double index = 1.0 + span * probability;
        const double lo = std::floor(index);
        const double hi = std::ceil(index);
        double q = order_statistic(distinct, ends, lo);
        const double upper = order_statistic(distinct, ends, hi);
        // Equal neighbours are not interpolated, since rounding could move the result off the
        // value and make a cut of its own.
        if (index > lo && upper != q) {
            const double h = index - lo;
            q = (1.0 - h) * q + h * upper;
        }
        if (std::isnan(q)) continue;
        // The quantiles never decrease: equal ones are one cut.
        if (n_cuts == 0 || q != cuts[n_cuts - 1]) cuts[n_cuts++] = q;
    }
    return n_cuts;
}

void quantile_bins(const double* x, std::size_t n, const double* cuts, std::size_t n_cuts,
                   int* bin) {
    for (std::size_t j = 1; j < n_cuts; ++j) {
        if (!(cuts[j - 1] < cuts[j])) {
            throw engine_input_error("quantile cuts must be distinct and increasing");
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The first cut not below x: with the single cut 25, the value 25 gets bin 1 and 30 gets
        // bin 2. Without cuts every value is in bin 1.
        const double* at = std::lower_bound(cuts, cuts + n_cuts, x[i]);
        bin[i] = 1 + static_cast<int>(at - cuts);
    }
}
