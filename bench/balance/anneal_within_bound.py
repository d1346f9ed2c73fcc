"""Simulated annealing over placements whose fold sizes lie within a bound.

Reads a CSV of rows (columns group, stratum, fold: the fold, 1-based, to
start from) and searches, by moves of one group and swaps of two, for a
placement of a lower balance criterion (the mean over strata of the sample
standard deviation of the stratum's shares across folds) whose range of
fold sizes stays at or below the bound. Prints one line per seed:
"seed S start C best C range R".

    python3 anneal_within_bound.py ROWS.csv K BOUND STEPS SEEDS
"""
import sys

import numpy as np


def main(path, k, bound, steps, seeds):
    data = np.genfromtxt(path, delimiter=",", names=True, dtype=np.int64)
    groups, group_index = np.unique(data["group"], return_inverse=True)
    strata, stratum_index = np.unique(data["stratum"], return_inverse=True)
    counts = np.zeros((len(groups), len(strata)))
    np.add.at(counts, (group_index, stratum_index), 1)
    totals = counts.sum(axis=0)
    size = counts.sum(axis=1)
    start = np.zeros(len(groups), dtype=np.int64)
    start[group_index] = data["fold"] - 1

    def criterion(fold_counts):
        return float(np.mean(np.std(fold_counts / totals[:, None], axis=1, ddof=1)))

    def fold_counts_of(fold):
        fold_counts = np.zeros((len(strata), k))
        np.add.at(fold_counts.T, fold, counts)
        return fold_counts

    for seed in range(seeds):
        rng = np.random.default_rng(seed)
        fold = start.copy()
        fold_counts = fold_counts_of(fold)
        sizes = np.bincount(fold, weights=size, minlength=k)
        current = first = criterion(fold_counts)
        best, best_fold = current, fold.copy()
        for step in range(steps):
            temperature = 0.05 * first * (1.0 - step / steps) + 1e-15
            g = rng.integers(len(groups))
            a = fold[g]
            if rng.random() < 0.5:
                h, b = -1, rng.integers(k)
                change = counts[g]
                moved = size[g]
            else:
                h = rng.integers(len(groups))
                b = fold[h]
                change = counts[g] - counts[h]
                moved = size[g] - size[h]
            if a == b:
                continue
            new_sizes = sizes.copy()
            new_sizes[a] -= moved
            new_sizes[b] += moved
            if new_sizes.max() - new_sizes.min() > bound or new_sizes.min() <= 0:
                continue
            fold_counts[:, a] -= change
            fold_counts[:, b] += change
            value = criterion(fold_counts)
            if value <= current or rng.random() < np.exp((current - value) / temperature):
                fold[g] = b
                if h >= 0:
                    fold[h] = a
                current, sizes = value, new_sizes
                if current < best:
                    best, best_fold = current, fold.copy()
            else:
                fold_counts[:, a] += change
                fold_counts[:, b] -= change
        best_sizes = np.bincount(best_fold, weights=size, minlength=k)
        print("seed %d start %.10g best %.10g range %g"
              % (seed, first, criterion(fold_counts_of(best_fold)),
                 best_sizes.max() - best_sizes.min()))


if __name__ == "__main__":
    path, k, bound, steps, seeds = sys.argv[1:6]
    main(path, int(k), float(bound), int(steps), int(seeds))
