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

// The most totals one table tracks (about 10^6), and the most steps (folds
// times totals) it may take: the table's memory and time stay bounded
// whatever the number of rows, and a holdout repeated many times pays a
// bounded price each time.
const std::size_t closest_fold_subset_max_totals = std::size_t(1) << 20;
const std::size_t closest_fold_subset_max_steps = std::size_t(1) << 27;

// How many totals the table of n_folds folds may track: max_totals, fewer
// where the folds are so many that max_steps would be exceeded (at least
// 64).
std::size_t closest_fold_subset_grid(std::size_t n_folds);

// Positions (from 0, increasing) of the folds among sizes[0 .. n_folds - 1]
// whose total comes closest to `target` rows: never none of them, and never
// all of them unless allow_all. Sizes are whole numbers of rows, at least
// 0, one of them positive. Totals above twice the target are farther from
// it than none at all and are not tracked.
//
// Where the totals to track (min(total, 2 * target) + 1) fit the grid, an
// exact subset sum over the sizes, in a table of the narrowest unsigned
// type that numbers the folds; when no tracked total exists, the (first)
// smallest nonempty fold is the closest. Beyond the grid, the same subset
// sum over totals counted in steps of `scale` rows (the fewest that fit the
// grid), each step keeping the exact total of the first subset that reached
// it; the closest of those (or the smallest fold alone) is then improved by
// exact moves (adding, dropping or swapping one fold) while any comes
// closer. Its total is off the closest by at most a few steps (a few
// millionths of the rows), and most often not at all.
// Throws engine_input_error (engine_error.h) for sizes or a target outside that domain.
std::vector<std::size_t> closest_fold_subset(const double* sizes, std::size_t n_folds,
                                             double target, bool allow_all);

#endif
