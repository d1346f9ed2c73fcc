"""quorvel's Python splitter beside scikit-learn's and beside the R call, on
the data sets of the benchmark suite (bench/suite/make_data.R: Pareto group
sizes in random row order, skewed strata that vary within groups).

Usage, from the project root after tools/setup.R:
  .venv/bin/python bench/python/run_bench.py [--min-rows 1e4] [--max-rows 1e7]
      [--cap 120] [--budget 1] [--out bench/python/results]

Every call runs in a fresh process (bench/python/measure_python.py for the
Python splitters through split(), bench/suite/measure_call.R for R's
stratified_group_folds()), which also measures its peak memory beyond the
inputs and the result. scikit-learn is skipped where its time predicted from
the smaller settings (growing with the number of groups) exceeds --cap
seconds. Writes python.csv, python.md and time_vs_rows.png to --out.
"""
import argparse
import csv
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent
STRATA = 5
K = 5
SEED = 20261216
# (rows, groups): 10 and 100 rows per group on average.
SETTINGS = [(rows, rows // per_group) for rows in (10**4, 10**5, 10**6, 10**7)
            for per_group in (100, 10)]


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"failed: {' '.join(map(str, command))}\n{done.stderr[-3000:]}")


def read_row(path):
    with open(path, newline="") as handle:
        return next(csv.DictReader(handle))


def measure(setting, directory, tool, budget):
    out = Path(directory) / f"{tool}.csv"
    if tool == "r":
        run(["Rscript", str(ROOT / "bench/suite/measure_call.R"), "balance", directory,
             str(K), str(out), str(budget)])
    else:
        run([sys.executable, str(HERE / "measure_python.py"), tool, directory, str(K),
             str(out), str(budget)])
    row = read_row(out)
    rows = setting[0]
    return {"seconds": float(row["seconds"]),
            "memory": float(row["process_beyond_mb"]) * 2**20 / (4 * rows),
            "criterion": float(row["criterion"]) if "criterion" in row else float("nan"),
            "floor": float(row["floor"]) if "floor" in row else float("nan")}


def predicted_sklearn(measured, groups):
    """scikit-learn's split loops over the groups in Python: its time grows
    with their number. Predicted from the largest measured setting."""
    if not measured:
        return 0.0
    last_groups, last_seconds = max(measured)
    return last_seconds * groups / last_groups


def format_number(x, digits=3):
    if x != x:  # NaN
        return ""
    return f"{x:.{digits}g}"


def power_of_ten(x):
    exponent = len(str(int(x))) - 1
    return f"10{''.join('⁰¹²³⁴⁵⁶⁷⁸⁹'[int(d)] for d in str(exponent))}"


def write_table(results, path):
    header = ["rows", "groups", "Python split() s", "Python folds s", "R s", "sklearn s",
              "sklearn / split()", "split() / R", "folds / R", "split() memory",
              "folds memory", "R memory", "sklearn memory", "criterion quorvel",
              "criterion sklearn", "floor"]
    lines = ["| " + " | ".join(header) + " |", "|" + " --- |" * len(header)]
    for r in results:
        sk = r.get("sklearn")
        cells = [power_of_ten(r["rows"]), power_of_ten(r["groups"]),
                 format_number(r["quorvel"]["seconds"]),
                 format_number(r["quorvel_function"]["seconds"]),
                 format_number(r["r"]["seconds"]),
                 format_number(sk["seconds"]) if sk else "skipped",
                 format_number(sk["seconds"] / r["quorvel"]["seconds"]) if sk else "",
                 format_number(r["quorvel"]["seconds"] / r["r"]["seconds"], 2),
                 format_number(r["quorvel_function"]["seconds"] / r["r"]["seconds"], 2),
                 format_number(r["quorvel"]["memory"], 2),
                 format_number(r["quorvel_function"]["memory"], 2),
                 format_number(r["r"]["memory"], 2),
                 format_number(sk["memory"], 2) if sk else "",
                 format_number(r["quorvel"]["criterion"]),
                 format_number(sk["criterion"]) if sk else "",
                 format_number(r["quorvel"]["floor"])]
        lines.append("| " + " | ".join(cells) + " |")
    path.write_text("\n".join(lines) + "\n")


def write_csv(results, path):
    with open(path, "w", newline="") as handle:
        writer = csv.writer(handle)
        writer.writerow(["rows", "groups", "strata", "k", "tool", "seconds",
                         "memory_int_vectors", "criterion", "floor"])
        for r in results:
            for tool in ("quorvel", "quorvel_function", "r", "sklearn"):
                m = r.get(tool)
                if m:
                    writer.writerow([r["rows"], r["groups"], STRATA, K, tool, m["seconds"],
                                     m["memory"], m["criterion"], m["floor"]])


def plot(results, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, (left, right) = plt.subplots(1, 2, figsize=(11, 4.2))
    styles = {"quorvel": ("quorvel, Python split()", "C0"),
              "quorvel_function": ("quorvel, Python fold ids", "C2"),
              "r": ("quorvel, R call", "C1"), "sklearn": ("scikit-learn split()", "C3")}
    for per_group, dash in ((10, "-"), (100, "--")):
        chosen = [r for r in results if r["rows"] == r["groups"] * per_group]
        for tool, (label, colour) in styles.items():
            points = [(r["rows"], r[tool]) for r in chosen if r.get(tool)]
            if not points:
                continue
            rows = [p[0] for p in points]
            name = f"{label}, {per_group} rows/group"
            left.plot(rows, [p[1]["seconds"] for p in points], dash, color=colour,
                      marker="o", label=name)
            right.plot(rows, [p[1]["memory"] for p in points], dash, color=colour,
                       marker="o", label=name)
    left.set(xscale="log", yscale="log", xlabel="rows", ylabel="seconds",
             title=f"Time of the split, {STRATA} strata, k = {K}")
    right.set(xscale="log", xlabel="rows", ylabel="n-length int32 vectors",
              title="Peak memory beyond inputs and result")
    left.legend(fontsize="x-small", frameon=False)
    figure.tight_layout()
    figure.savefig(path, dpi=110)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--min-rows", type=float, default=1e4)
    parser.add_argument("--max-rows", type=float, default=1e7)
    parser.add_argument("--cap", type=float, default=120.0,
                        help="skip scikit-learn where its predicted seconds exceed this")
    parser.add_argument("--budget", type=float, default=1.0,
                        help="seconds of repeats per call (the fastest run counts)")
    parser.add_argument("--out", default=str(HERE / "results"))
    args = parser.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)

    results, sklearn_measured = [], {}
    for rows, groups in SETTINGS:
        if not args.min_rows <= rows <= args.max_rows:
            continue
        with tempfile.TemporaryDirectory(prefix="quorvel_bench_") as directory:
            run(["Rscript", str(ROOT / "bench/suite/make_data.R"), str(rows), str(groups),
                 str(STRATA), str(SEED), directory])
            result = {"rows": rows, "groups": groups}
            result["quorvel"] = measure((rows, groups), directory, "quorvel", args.budget)
            result["quorvel_function"] = measure((rows, groups), directory,
                                                 "quorvel_function", args.budget)
            result["r"] = measure((rows, groups), directory, "r", args.budget)
            per_group = rows // groups
            predicted = predicted_sklearn(sklearn_measured.get(per_group, []), groups)
            if predicted <= args.cap:
                result["sklearn"] = measure((rows, groups), directory, "sklearn", 0)
                sklearn_measured.setdefault(per_group, []).append(
                    (groups, result["sklearn"]["seconds"]))
            else:
                print(f"scikit-learn skipped at {rows} rows, {groups} groups: predicted "
                      f"{predicted:.0f} s")
        print({tool: {key: round(value, 5) for key, value in m.items()}
               for tool, m in result.items() if isinstance(m, dict)},
              rows, groups, flush=True)
        results.append(result)
    write_csv(results, out / "python.csv")
    write_table(results, out / "python.md")
    plot(results, out / "time_vs_rows.png")
    print((out / "python.md").read_text())


if __name__ == "__main__":
    os.environ.setdefault("OMP_NUM_THREADS", "1")
    main()
