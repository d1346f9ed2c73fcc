// Which folds make up a holdout: the subset of folds whose total size comes
// closest to the number of rows asked for. Both packages choose the folds of
// a holdout with this one function, so that the fixed split is the same in
// R and in Python.
#ifndef QUORVEL_CLOSEST_FOLD_SUBSET_H
#define QUORVEL_CLOSEST_FOLD_SUBSET_H

#include <cstddef>
#include <vector>

// Totals within this share of the target (of one row, for targets below
// one) of the closest total are ties, broken towards the smaller total: a
// target computed as 1 - 0.7 of the rows and one computed as 0.3 of them
// must give the same folds.
const double closest_fold_subset_tie = 1e-9;

// Positions (from 0, increasing) of the folds among sizes[0 .. n_folds - 1]
// whose total comes closest to `target` rows: never none of them, and never
// all of them unless allow_all. Sizes are whole numbers of rows, at least
// 0, one of them positive. An exact subset sum over the sizes; totals above
// twice the target are farther from it than none at all and are not
// tracked, so the table holds min(total, 2 * target) + 1 entries of the
// narrowest unsigned type that numbers the folds. When no tracked total
// exists, the (first) smallest nonempty fold is the closest.
// Throws engine_input_error (engine_error.h) for sizes or a target outside that domain.
std::vector<std::size_t> closest_fold_subset(const double* sizes, std::size_t n_folds,
                                             double target, bool allow_all);

#endif
