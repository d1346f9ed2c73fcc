"""Shared fixtures: the R package's folds on the data of r_fixtures.R,
written once per session by Rscript into a temporary directory."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent


def _r_unavailable():
    rscript = shutil.which("Rscript")
    if rscript is None:
        return "Rscript is not on PATH"
    probe = subprocess.run([rscript, "-e", "library(quorvel)"], capture_output=True,
                           text=True)
    if probe.returncode != 0:
        return "the R package quorvel is not installed (" + probe.stderr.strip()[-200:] + ")"
    return None


@pytest.fixture(scope="session")
def r_fixtures(tmp_path_factory):
    """The directory of R's inputs and folds. Skipped, with the reason, where
    R or its package is missing; on CI (CI=true) that fails instead, since
    the R tests run first and install the package."""
    reason = _r_unavailable()
    if reason is not None:
        if os.environ.get("CI") == "true":
            pytest.fail("R's folds are needed on CI: " + reason)
        pytest.skip("R's folds cannot be made: " + reason)
    directory = tmp_path_factory.mktemp("r_fixtures")
    run = subprocess.run(["Rscript", str(HERE / "r_fixtures.R"), str(directory)],
                         capture_output=True, text=True)
    if run.returncode != 0 or not (directory / "done").exists():
        pytest.fail("r_fixtures.R failed:\n" + run.stdout[-2000:] + run.stderr[-2000:])
    return directory


def pytest_configure(config):
    try:
        import quorvel._engine  # noqa: F401
    except ImportError as error:
        raise pytest.UsageError(
            "quorvel's extension is not importable (" + str(error) + "). Install the "
            "package (bash tools/setup_python.sh) and run pytest from the project root "
            "with .venv/bin/python -m pytest python/tests, so that the installed "
            "package, not the source directory python/quorvel, is imported.") from None
