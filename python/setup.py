"""Builds quorvel's extension from the engine the R package compiles.

The engine is the folder ``src/engine`` of the repository: every ``.cpp`` in
it is compiled, where it is, never copied (R's glue and the row-level
routines that only R calls sit outside it). An sdist carries a copy of the
folder in ``engine/``, made when the sdist is made, so that it builds
anywhere; a build from another copy sets QUORVEL_ENGINE_SRC to the
repository's ``src/engine`` folder. The version is the R package's, read
from its DESCRIPTION (carried in ``engine/`` too), so the two never differ.
"""
import os
import re
import shutil
import sys
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
SDIST_ENGINE = "engine"


def engine_dir():
    given = os.environ.get("QUORVEL_ENGINE_SRC")
    if given:
        directory = Path(given).resolve()
    elif (HERE / SDIST_ENGINE).is_dir():
        directory = HERE / SDIST_ENGINE
    else:
        directory = HERE.parent / "src" / "engine"
    if not (directory / "fold_engine.h").is_file():
        sys.exit(
            f"quorvel: the engine sources are not in {directory}. Build from the "
            "repository (pip install ./python builds in place) or from an sdist, or "
            "set QUORVEL_ENGINE_SRC to the repository's src/engine folder."
        )
    return directory


def engine_files(directory, suffixes=(".cpp",)):
    """The engine's files of the given kinds, in a fixed order."""
    return sorted(path.name for path in directory.iterdir() if path.suffix in suffixes)


def description_file(directory):
    inside = directory / "DESCRIPTION"
    if inside.is_file():
        return inside
    return directory.parent.parent / "DESCRIPTION"


def version(directory):
    text = description_file(directory).read_text(encoding="utf-8")
    return re.search(r"^Version:\s*(\S+)", text, re.MULTILINE).group(1)


class sdist_with_engine(sdist):
    """An sdist that carries the engine's folder and the DESCRIPTION, copied
    into engine/ of the release tree (never into the repository)."""

    def make_release_tree(self, base_dir, files):
        # Sources outside this directory (../src) are not the sdist's own.
        files = [name for name in files if not name.startswith("..")]
        super().make_release_tree(base_dir, files)
        source = engine_dir()
        target = Path(base_dir) / SDIST_ENGINE
        target.mkdir(exist_ok=True)
        for name in engine_files(source, (".cpp", ".h")):
            shutil.copyfile(source / name, target / name)
        shutil.copyfile(description_file(source), target / "DESCRIPTION")


src = engine_dir()
# setuptools takes sources relative to this directory (the build's working
# directory), not absolute paths.
relative = Path(os.path.relpath(src, HERE))
extension = Pybind11Extension(
    "quorvel._engine",
    ["quorvel/_engine.cpp"] + [str(relative / name) for name in engine_files(src)],
    include_dirs=[str(src)],
    cxx_std=17,
    # The fold scores must round alike on every machine and in both
    # languages: no contraction into fused multiply-adds. Python's own flags
    # add -fwrapv, which R's do not: the engine is compiled as R compiles it.
    extra_compile_args=["-O2", "-ffp-contract=off", "-fno-wrapv"],
)

setup(version=version(src), ext_modules=[extension],
      cmdclass={"build_ext": build_ext, "sdist": sdist_with_engine})
