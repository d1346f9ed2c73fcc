"""Draws FoldBalance.plot() for the README and the review of the plot: one
variable at k = 5 and k = 10, three variables, and a 12-label outcome.

Usage (from the project root, after tools/setup_python.sh):
    .venv/bin/python bench/python/balance_plots.py [OUTDIR]
OUTDIR defaults to bench/python/results.
"""
import sys
import warnings
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

from quorvel import StratifiedGroupKFold, fold_balance  # noqa: E402


def patients(n_patients=300, seed=1):
    """Patients with 1 to 12 visits each; an outcome of three classes with
    skewed shares, sex and site per patient, 12 findings per visit."""
    rng = np.random.default_rng(seed)
    visits = rng.integers(1, 13, n_patients)
    groups = np.repeat(np.arange(n_patients), visits)
    n = len(groups)
    frame = pd.DataFrame({
        "outcome": rng.choice(["alive", "transplant", "dead"], n, p=[0.6, 0.1, 0.3]),
        "sex": rng.choice(["f", "m"], n_patients, p=[0.85, 0.15])[groups],
        "site": rng.choice(["A", "B", "C", "D"], n_patients)[groups],
    })
    prevalence = np.geomspace(0.5, 0.02, 12)
    findings = rng.random((n, 12)) < prevalence
    return frame, findings, groups


def save(balance, path, **kwargs):
    axes = balance.plot(**kwargs)
    axes[0].figure.savefig(path, dpi=110, bbox_inches="tight")
    plt.close(axes[0].figure)
    print(path)


def main(outdir):
    outdir.mkdir(parents=True, exist_ok=True)
    frame, findings, groups = patients()
    for k in (5, 10):
        folds = StratifiedGroupKFold(k).folds(None, frame["outcome"], groups)
        save(fold_balance(folds, frame["outcome"], groups),
             outdir / f"balance_outcome_k{k}.png")
    folds = StratifiedGroupKFold(5).folds(None, frame, groups)
    save(fold_balance(folds, frame, groups), outdir / "balance_three_variables_k5.png")
    folds = StratifiedGroupKFold(5).folds(None, findings, groups)
    save(fold_balance(folds, findings, groups), outdir / "balance_12_labels_k5.png")
    twelve = pd.Series(np.array(list("abcdefghijkl"))[
        np.minimum(np.random.default_rng(3).geometric(0.25, len(groups)) - 1, 11)])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        folds = StratifiedGroupKFold(5).folds(None, twelve, groups)
    save(fold_balance(folds, twelve, groups), outdir / "balance_12_strata_k5.png")


if __name__ == "__main__":
    main(Path(sys.argv[1]) if len(sys.argv) > 1 else Path("bench/python/results"))
