// Quantile bins of a numeric stratification variable: the one rule by which
// every entry of both languages cuts a continuous variable into bins, from
// the rows in memory, from counts, from a database's GROUP BY or from Dask's
// workers alike.
//
// The variable comes as its sorted distinct values and the number of rows of
// each (weights), which is all the quantiles of the rows depend on, so the
// cuts of a table of counts are those of the rows behind it. The quantiles
// are those of type 7 (R's quantile() default), computed with the arithmetic
// R uses: index = 1 + (N - 1) p, the order statistics at floor(index) and
// ceiling(index), and (1 - h) q + h upper where they differ. The file is
// compiled without contraction into fused multiply-adds, so the cuts agree
// with R's to the last bit.
#ifndef QUORVEL_QUANTILE_CUTS_H
#define QUORVEL_QUANTILE_CUTS_H

#include <cstddef>

// A numeric variable with more distinct values than this is binned; fewer
// are classes (rsample's make_strata() uses the same threshold).
const std::size_t max_unbinned_values = 5;

// The distinct cuts at the probabilities 1/bins, ..., (bins - 1)/bins, in
// increasing order, written to cuts (room for bins - 1 values); returns their
// number. distinct: n_distinct values (at least one), strictly increasing;
// weight: the rows of each, positive and finite; bins: at least 1. A cut
// between -Inf and Inf is no number and is left out. Throws
// engine_input_error (fold_engine.h) for input outside these terms.
std::size_t quantile_cuts(const double* distinct, const double* weight,
                          std::size_t n_distinct, std::size_t bins, double* cuts);

// The bin of each of n values: 1 + the number of cuts below it, so that bin
// b holds the values in (cuts[b - 2], cuts[b - 1]] (intervals open on the
// left, as R's findInterval(left.open = TRUE) and numpy's
// searchsorted(side = "left") give them). cuts: n_cuts values, strictly
// increasing, as quantile_cuts() writes them.
void quantile_bins(const double* x, std::size_t n, const double* cuts, std::size_t n_cuts,
                   int* bin);

#endif
