"""The Dask entry against the call in memory: 10^7 rows in 10^6 groups, 5
strata, k = 5, on a LocalCluster of two worker processes.

Usage, from the project root after tools/setup.R:
  nice .venv/bin/python bench/python_scale/dask_scale.py [--rows 1e7] [--groups 1e6]
      [--partitions 20] [--out bench/python_scale/results]

Each path runs in a fresh process, which reports its wall time and its peak
resident memory (ru_maxrss, the kernel's high-water mark of the process;
for Dask the client's own, the workers being processes of their own):
  memory: the rows made in the process, then quorvel.stratified_group_folds();
  dask:   the rows made on the workers (the client never holds them), then
          quorvel.dask.stratified_group_folds() (the counts on the workers,
          the placement on the client), then the fold of every row computed
          on the workers (the rows of each fold counted there).
Both paths make the same rows (partition i from seed (SEED, i)); the driver
checks that every group gets the same fold on both, and writes dask_scale.md.
"""
import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
import pandas as pd

HERE = Path(__file__).resolve().parent
SEED = 20261216
STRATA = 5
K = 5


def rss_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def make_partition(i, rows, groups):
    """Rows of one partition: groups drawn over all partitions (a group's
    rows are spread over the partitions), strata with skewed shares."""
    rng = np.random.default_rng([SEED, i])
    share = 1.0 / np.arange(1, STRATA + 1) ** 1.5
    return pd.DataFrame({
        "group": rng.integers(0, groups, rows).astype(np.int64),
        "stratum": rng.choice(STRATA, rows, p=share / share.sum()).astype(np.int64),
    })


def sizes(n_rows, n_partitions):
    base = [n_rows // n_partitions] * n_partitions
    base[-1] += n_rows - sum(base)
    return base


def run_memory(args):
    from quorvel import stratified_group_folds

    parts = [make_partition(i, r, args.groups) for i, r in enumerate(sizes(args.rows,
                                                                         args.partitions))]
    rows = pd.concat(parts, ignore_index=True)
    del parts
    before = rss_mb()
    start = time.perf_counter()
    folds = stratified_group_folds(rows["stratum"].to_numpy(), rows["group"].to_numpy(), K)
    seconds = time.perf_counter() - start
    by_group = np.full(args.groups, -1, dtype=np.int32)
    by_group[rows["group"].to_numpy()] = folds
    np.save(args.save, by_group)
    return {"path": "memory", "call_s": seconds, "total_s": seconds,
            "rss_before_mb": before, "peak_mb": peak_mb()}


def run_dask(args):
    import dask
    import dask.dataframe as dd
    import distributed

    from quorvel.dask import stratified_group_folds

    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       dashboard_address=None)
    client = distributed.Client(cluster)
    try:
        meta = make_partition(0, 0, 1)
        ddf = dd.from_map(make_partition, list(range(args.partitions)),
                          sizes(args.rows, args.partitions), [args.groups] * args.partitions,
                          meta=meta)
        ddf = ddf.persist()
        distributed.wait(ddf)
        before = rss_mb()
        start = time.perf_counter()
        folds = stratified_group_folds(ddf, "group", "stratum", K)
        call = time.perf_counter() - start
        per_fold = ddf.assign(fold=folds).groupby("fold").size().compute()
        total = time.perf_counter() - start
        peak = peak_mb()
        # Not measured: the fold of every group, for the check.
        table = ddf.assign(fold=folds).groupby("group")["fold"].first().compute()
        by_group = np.full(args.groups, -1, dtype=np.int32)
        by_group[table.index.to_numpy()] = table.to_numpy()
        np.save(args.save, by_group)
        assert per_fold.sum() == args.rows
        return {"path": "dask", "call_s": call, "total_s": total, "rss_before_mb": before,
                "peak_mb": peak, "dask": dask.__version__}
    finally:
        client.close()
        cluster.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=float, default=1e7)
    parser.add_argument("--groups", type=float, default=1e6)
    parser.add_argument("--partitions", type=int, default=20)
    parser.add_argument("--path", choices=["memory", "dask"])
    parser.add_argument("--save")
    parser.add_argument("--out", default=str(HERE / "results"))
    args = parser.parse_args()
    args.rows, args.groups = int(args.rows), int(args.groups)
    if args.path:
        result = run_memory(args) if args.path == "memory" else run_dask(args)
        print(json.dumps(result))
        return
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        for path in ("memory", "dask"):
            save = os.path.join(tmp, f"{path}.npy")
            done = subprocess.run([sys.executable, __file__, "--path", path, "--save", save,
                                   "--rows", str(args.rows), "--groups", str(args.groups),
                                   "--partitions", str(args.partitions)],
                                  capture_output=True, text=True)
            if done.returncode != 0:
                raise SystemExit(f"{path} failed:\n{done.stderr[-3000:]}")
            results[path] = json.loads(done.stdout.strip().splitlines()[-1])
            results[path]["folds"] = np.load(save)
        same = np.array_equal(results["memory"]["folds"], results["dask"]["folds"])
    write_report(args, results, same)
    if not same:
        raise SystemExit("the two paths gave different folds")


def write_report(args, results, same):
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    lines = [
        f"# Dask entry against the call in memory",
        "",
        f"{args.rows:,} rows in {args.groups:,} groups, {STRATA} strata, k = {K}; Dask "
        f"{results['dask']['dask']}, LocalCluster of 2 worker processes (1 thread each), "
        f"{args.partitions} partitions. Every group gets the same fold on both paths: "
        f"{'yes' if same else 'NO'}.",
        "",
        "| path | call (s) | call + fold of every row (s) | process RSS before the call (MB) "
        "| process peak RSS (MB) |",
        "|---|---:|---:|---:|---:|",
    ]
    for path, label in (("memory", "in memory: `stratified_group_folds()`"),
                        ("dask", "Dask: `quorvel.dask.stratified_group_folds()`, client")):
        r = results[path]
        lines.append(f"| {label} | {r['call_s']:.1f} | {r['total_s']:.1f} | "
                     f"{r['rss_before_mb']:.0f} | {r['peak_mb']:.0f} |")
    lines += [
        "",
        "In memory the process holds the rows (made there) and the call's own arrays; the "
        "Dask client holds only the counts of each group in each stratum and the "
        "group -> fold table. Wall time on a shared 2-core machine, one run.",
        "",
        "Here a group has 10 rows on average, so its cells (one per stratum present) are "
        "about a third of the rows: the client's saving grows with the rows per group. The "
        "Dask path's time is Dask's own (tasks, serialisation between the processes, a "
        "shuffle-free tree reduction of the counts) on two cores shared with other work; it "
        "is the path for rows that do not fit in one process, not a speed-up.",
        "",
        "Command: `nice .venv/bin/python bench/python_scale/dask_scale.py "
        f"--rows {args.rows} --groups {args.groups} --partitions {args.partitions}`",
    ]
    (out / "dask_scale.md").write_text("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
