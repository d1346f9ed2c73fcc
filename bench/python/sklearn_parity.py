"""Figures of the scikit-learn behaviour of the Python package: a regression
target binned as R bins it, the holdout's share with one large group, and
the dependence of every split on random_state.

Usage (from the project root, with the R package installed for Rscript):
    R_LIBS=... .venv/bin/python bench/python/sklearn_parity.py
Writes bench/python/results/sklearn_parity.md.
"""
import subprocess
import sys
import tempfile
import warnings
from pathlib import Path

import numpy as np
import pandas as pd

from quorvel import StratifiedGroupShuffleSplit, fold_balance, stratified_group_folds
from quorvel._variables import strata_variables

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python" / "tests"))
from test_same_folds_as_r import read_case  # noqa: E402


def bili_rows():
    """pbcseq's bili and id, as R's fixtures write them."""
    directory = Path(tempfile.mkdtemp())
    subprocess.run(["Rscript", str(ROOT / "python/tests/r_fixtures.R"), str(directory)],
                   check=True, capture_output=True)
    frame, group, _ = read_case(directory, "pbcseq_bili")
    return frame["bili"].to_numpy(), np.asarray(group)


def main():
    lines = ["# scikit-learn behaviour of the Python package", "",
             "`R_LIBS=... .venv/bin/python bench/python/sklearn_parity.py`", ""]
    warnings.simplefilter("ignore")
    bili, group = bili_rows()
    _, (quartile,) = strata_variables(bili, "bili", 4)
    quartiles = quartile.values[quartile.ids]
    binned = stratified_group_folds(bili, group, 5)
    # a categorical is never binned: each distinct value a stratum, as before
    every_value = stratified_group_folds(pd.Categorical(bili), group, 5)
    lines += ["## A continuous target (pbcseq `bili`, 5 folds by patient)", "",
              "Criterion of the bili quartiles over the folds:", "",
              "| strata of the placement | criterion |", "|---|---|",
              f"| each distinct value (before) | {fold_balance(every_value, quartiles).criterion:.5f} |",
              f"| R's quartile bins (now) | {fold_balance(binned, quartiles).criterion:.5f} |",
              ""]

    groups = np.concatenate([np.zeros(300, int), np.repeat(np.arange(1, 71), 10)])
    y = np.tile([0, 1], 500)
    fold0 = np.mean(stratified_group_folds(y, groups, 5) == 0)
    (_, test), = StratifiedGroupShuffleSplit(1, test_size=0.2, shuffle=False).split(
        None, y, groups)
    shuffled = [len(t) / len(y) for _, t in StratifiedGroupShuffleSplit(
        20, test_size=0.2, random_state=0).split(None, y, groups)]
    lines += ["## Holdout with one large group (300 rows of 1000, 70 groups of 10), "
              "test_size=0.2", "",
              "| split | test share |", "|---|---|",
              f"| fold 0 of five (before) | {fold0:.3f} |",
              f"| closest folds, shuffle=False (now) | {len(test) / len(y):.3f} |",
              f"| 20 seeded splits (now) | {min(shuffled):.3f} to {max(shuffled):.3f} |", ""]

    tests = [frozenset(next(StratifiedGroupShuffleSplit(1, test_size=0.2, random_state=s)
                            .split(None, bili, group))[1])
             for s in range(10)]
    lines += ["## Seeds", "",
              f"First splits of `StratifiedGroupShuffleSplit(1, test_size=0.2, "
              f"random_state=s)` on pbcseq for s = 0..9: {len(set(tests))} distinct test "
              "sets (before: 1).", ""]
    out = ROOT / "bench/python/results/sklearn_parity.md"
    out.write_text("\n".join(lines))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
