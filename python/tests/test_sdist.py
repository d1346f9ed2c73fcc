"""The sdist builds: a wheel made from it alone (the engine's sources come
in its engine/ directory), installed in a fresh virtual environment, passes
a subset of these tests. And the Python package's version is the R
package's."""
import re
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

import pytest

import quorvel

TESTS = Path(__file__).resolve().parent
ROOT = TESTS.parent.parent
SUBSET = ["test_splitters.py", "test_shuffle_split.py", "test_balance.py",
          "test_errors.py"]


def run(command, **kwargs):
    done = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                          **kwargs)
    assert done.returncode == 0, (f"{' '.join(map(str, command))} failed:\n"
                                  f"{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
    return done


def test_version_is_the_r_packages():
    description = (ROOT / "DESCRIPTION").read_text(encoding="utf-8")
    assert quorvel.__version__ == re.search(r"^Version:\s*(\S+)", description,
                                            re.MULTILINE).group(1)


def test_wheel_built_from_the_sdist_passes_the_tests(tmp_path):
    pytest.importorskip("pybind11")
    # A copy of what the sdist is made from, so that the build leaves
    # nothing behind in the working tree.
    tree = tmp_path / "tree"
    shutil.copytree(ROOT / "python", tree / "python",
                    ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__",
                                                  "tests"))
    shutil.copytree(ROOT / "src", tree / "src",
                    ignore=shutil.ignore_patterns("*.o", "*.so", "Makevars"))
    shutil.copyfile(ROOT / "DESCRIPTION", tree / "DESCRIPTION")
    run([sys.executable, "setup.py", "-q", "sdist", "--dist-dir", tmp_path / "dist"],
        cwd=tree / "python")
    (sdist,) = (tmp_path / "dist").glob("quorvel-*.tar.gz")
    with tarfile.open(sdist) as archive:
        names = archive.getnames()
    assert any(name.endswith("/engine/fold_engine.cpp") for name in names)
    assert any(name.endswith("/engine/DESCRIPTION") for name in names)
    # The engine alone: neither R's glue nor the row-level routines.
    assert not any(name.endswith(("r_interface.cpp", "rss_kernels.cpp")) for name in names)

    # The wheel from the sdist alone: no repository next to it.
    shutil.rmtree(tree)
    run([sys.executable, "-m", "pip", "wheel", "--quiet", "--no-build-isolation",
         "--no-deps", "--wheel-dir", tmp_path / "wheels", sdist], cwd=tmp_path)
    (wheel,) = (tmp_path / "wheels").glob("quorvel-*.whl")
    venv = tmp_path / "venv"
    run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv])
    python = venv / "bin" / "python"
    run([python, "-m", "pip", "install", "--quiet", "--no-deps", "--no-index", wheel])
    where = run([python, "-c", "import quorvel, quorvel._engine; print(quorvel.__file__, "
                 "quorvel.__version__)"], cwd=tmp_path).stdout.split()
    assert where[0].startswith(str(venv)) and where[1] == quorvel.__version__
    run([python, "-m", "pytest", "-q", "-p", "no:cacheprovider",
         *[TESTS / name for name in SUBSET]], cwd=tmp_path)
