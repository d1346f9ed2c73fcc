"""Times scikit-learn's StratifiedGroupKFold on one data set of the suite.

Usage: python3 bench/suite/measure_sklearn.py DIR K OUT_CSV [BUDGET_S]

Reads the raw int32 files that make_data.R writes (the read is not timed),
then times the split itself: materialising the test rows of all K splits into
one fold id per row. The split is repeated while the repeats fit in BUDGET_S
seconds (at most 5 runs); the fastest run counts. The process peak beyond the
inputs is read from /proc/self/status (VmHWM, reset through clear_refs).
"""
import csv
import os
import sys
import time

import numpy as np
import sklearn
from sklearn.model_selection import StratifiedGroupKFold


def read_int32(directory, name):
    return np.fromfile(os.path.join(directory, name), dtype="<i4")


def status_bytes(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return float("nan")


def folds_of(strata, group, k):
    folds = np.zeros(len(group), dtype=np.int32)
    # X only gives the number of rows: a column of no width costs nothing.
    placeholder = np.empty((len(group), 0), dtype=np.int8)
    splits = StratifiedGroupKFold(n_splits=k).split(placeholder, strata, group)
    for fold, (_, test) in enumerate(splits, start=1):
        folds[test] = fold
    return folds


def main():
    directory, k, out_csv = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    budget = float(sys.argv[4]) if len(sys.argv) > 4 else 1.0
    strata = read_int32(directory, "strata.i32")
    group = read_int32(directory, "group.i32")

    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    rss_before = status_bytes("VmRSS")
    started, cpu_started = time.perf_counter(), time.process_time()
    folds = folds_of(strata, group, k)
    seconds = [time.perf_counter() - started]
    cpu_seconds = [time.process_time() - cpu_started]
    rss_peak = status_bytes("VmHWM")

    first = np.zeros(group.max() + 1, dtype=np.int32)
    first[group] = folds
    valid = bool(folds.min() >= 1 and folds.max() <= k and
                 np.array_equal(first[group], folds))

    while len(seconds) < 5 and sum(seconds) + min(seconds) < budget:
        started, cpu_started = time.perf_counter(), time.process_time()
        folds_of(strata, group, k)
        seconds.append(time.perf_counter() - started)
        cpu_seconds.append(time.process_time() - cpu_started)

    result_bytes = folds.nbytes
    with open(out_csv, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["tool", "seconds", "cpu_seconds", "runs", "heap_beyond_mb",
                         "process_beyond_mb", "result_mb", "valid", "version"])
        writer.writerow(["sklearn", min(seconds), min(cpu_seconds), len(seconds), "NA",
                         (rss_peak - rss_before - result_bytes) / 2**20,
                         result_bytes / 2**20, "TRUE" if valid else "FALSE",
                         sklearn.__version__])


if __name__ == "__main__":
    main()
