"""Times one Python splitter on one data set of the benchmark, in a fresh
process.

Usage: python measure_python.py TOOL DIR K OUT_CSV [BUDGET_S]
  TOOL: quorvel (quorvel.StratifiedGroupKFold), sklearn
  (sklearn.model_selection.StratifiedGroupKFold), or quorvel_function
  (quorvel.stratified_group_folds(): the fold ids alone, as R's call gives
  them).

Reads the raw int32 files of bench/suite/make_data.R (not timed), then times
the split itself through split(): every (train, test) pair of the K splits
materialised, the test rows written into one fold id per row. The split is
repeated while the repeats fit in BUDGET_S seconds (at most 5 runs); the
fastest run counts. The process peak beyond the inputs and the result is
read from /proc/self/status (VmHWM, reset through clear_refs) around the
first run. The criterion of the folds (fold_balance()) is computed after the
timing.
"""
import csv
import os
import sys
import time

import numpy as np


def read_int32(directory, name):
    return np.fromfile(os.path.join(directory, name), dtype="<i4")


def status_bytes(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    return float("nan")


def splitter(tool, k):
    if tool in ("quorvel", "quorvel_function"):
        import quorvel
        return quorvel.StratifiedGroupKFold(n_splits=k), quorvel.__version__
    if tool == "sklearn":
        import sklearn
        from sklearn.model_selection import StratifiedGroupKFold
        return StratifiedGroupKFold(n_splits=k), sklearn.__version__
    raise SystemExit(f"unknown tool: {tool}")


def folds_of(cv, strata, group, tool):
    if tool == "quorvel_function":
        import quorvel
        return quorvel.stratified_group_folds(strata, group, cv.n_splits)
    folds = np.zeros(len(group), dtype=np.int32)
    # X only gives the number of samples: a column of no width costs nothing.
    placeholder = np.empty((len(group), 0), dtype=np.int8)
    for fold, (_, test) in enumerate(cv.split(placeholder, strata, group)):
        folds[test] = fold
    return folds


def main():
    tool, directory, k, out_csv = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    budget = float(sys.argv[5]) if len(sys.argv) > 5 else 1.0
    cv, version = splitter(tool, k)
    import quorvel  # fold_balance() for the criterion, imported before the timing

    strata = read_int32(directory, "strata.i32")
    group = read_int32(directory, "group.i32")

    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    rss_before = status_bytes("VmRSS")
    started, cpu_started = time.perf_counter(), time.process_time()
    folds = folds_of(cv, strata, group, tool)
    seconds = [time.perf_counter() - started]
    cpu_seconds = [time.process_time() - cpu_started]
    rss_peak = status_bytes("VmHWM")
    while len(seconds) < 5 and sum(seconds) + min(seconds) < budget:
        started, cpu_started = time.perf_counter(), time.process_time()
        folds_of(cv, strata, group, tool)
        seconds.append(time.perf_counter() - started)
        cpu_seconds.append(time.process_time() - cpu_started)

    balance = quorvel.fold_balance(folds, strata, group)  # raises if a group is split
    result_bytes = folds.nbytes
    with open(out_csv, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["tool", "seconds", "cpu_seconds", "runs", "process_beyond_mb",
                         "result_mb", "criterion", "floor", "size_min", "size_max",
                         "version"])
        writer.writerow([tool, min(seconds), min(cpu_seconds), len(seconds),
                         (rss_peak - rss_before - result_bytes) / 2**20,
                         result_bytes / 2**20, balance.criterion, balance.floor,
                         balance.size_range[0], balance.size_range[1], version])


if __name__ == "__main__":
    main()
