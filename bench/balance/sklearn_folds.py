"""scikit-learn's StratifiedGroupKFold (shuffle=False) as a black box for
bench/balance/run.R.

Usage: python3 bench/balance/sklearn_folds.py DIR

DIR holds one folder per setting with strata.i32 and group.i32 (raw
little-endian int32, one value per row) and k.txt (the number of folds); the
fold of every row (1-based, in the order of the splits) is written to
sklearn_folds.i32 in the same folder.
"""
import os
import sys

import numpy as np
from sklearn.model_selection import StratifiedGroupKFold


def main():
    root = sys.argv[1]
    for name in sorted(os.listdir(root)):
        folder = os.path.join(root, name)
        strata = np.fromfile(os.path.join(folder, "strata.i32"), dtype="<i4")
        group = np.fromfile(os.path.join(folder, "group.i32"), dtype="<i4")
        with open(os.path.join(folder, "k.txt")) as f:
            k = int(f.read())
        folds = np.zeros(len(group), dtype="<i4")
        placeholder = np.empty((len(group), 0), dtype=np.int8)
        splits = StratifiedGroupKFold(n_splits=k).split(placeholder, strata, group)
        for fold, (_, test) in enumerate(splits, start=1):
            folds[test] = fold
        folds.tofile(os.path.join(folder, "sklearn_folds.i32"))


if __name__ == "__main__":
    main()
