"""One cost estimate in both languages: the bounds of a placement are the R
package's estimates, variable by variable, for one or several variables and
for the repeats."""
import os
import shutil
import subprocess

import pytest

from quorvel._bounds import placement_steps, placement_table_bytes

# n, groups, strata per variable, k, method
CASES = [
    (1000, 100, [5], 10, "balance"),
    (1000, 100, [5], 10, "greedy"),
    (4000, 800, [2] * 5000, 100, "balance"),
    (4000, 800, [2] * 5000, 100, "greedy"),
    (500, 250, [3, 400, 7], 4, "balance"),
    (1e8, 1e7, [1e6, 2], 5000, "greedy"),
]


def r_estimates(directory):
    rscript = shutil.which("Rscript")
    if rscript is None:
        return None, "Rscript is not on PATH"
    script = (
        "suppressPackageStartupMessages(library(quorvel))\n"
        "for (x in list(" + ", ".join(f"list({n!r}, {g!r}, c({','.join(map(repr, s))}), "
                                      f"{k!r}, '{method}')"
                                      for n, g, s, k, method in CASES) + ")) {\n"
        "  cat(sprintf('%.17g %.17g\\n', quorvel:::placement_steps(x[[1]], x[[2]], x[[3]], "
        "x[[4]], x[[5]]), quorvel:::placement_table_bytes(x[[1]], x[[3]], x[[4]])))\n"
        "}\n")
    path = directory / "estimates.R"
    path.write_text(script)
    run = subprocess.run([rscript, str(path)], capture_output=True, text=True)
    if run.returncode != 0:
        return None, "R's quorvel failed: " + run.stderr.strip()[-300:]
    return [tuple(map(float, line.split())) for line in run.stdout.split("\n") if line], None


def test_python_and_r_estimate_the_same_cost(tmp_path):
    estimates, reason = r_estimates(tmp_path)
    if estimates is None:
        if os.environ.get("CI") == "true":
            pytest.fail(reason)
        pytest.skip(reason)
    for (n, g, strata, k, method), (steps, table) in zip(CASES, estimates, strict=True):
        assert placement_steps(n, g, strata, k, method) == pytest.approx(steps, rel=1e-12)
        assert placement_table_bytes(n, strata, k) == pytest.approx(table, rel=1e-12)
