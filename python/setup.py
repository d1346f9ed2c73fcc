"""Builds quorvel's extension from the engine sources the R package compiles.

In the repository the engine's files are compiled where they are, in
``src/`` beside this ``python/`` directory, never copied. An sdist carries a
copy of them in ``engine/``, made when the sdist is made, so that it builds
anywhere; a build from another copy sets QUORVEL_ENGINE_SRC to the
repository's ``src/`` directory. The version is the R package's, read from
its DESCRIPTION (carried in ``engine/`` too), so the two never differ.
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

# The engine's entry (fold_engine.h) and the files it calls: no R header and
# no Armadillo. r_interface.cpp is R's glue and the row-level kernels belong
# to R's routines, so neither is compiled here.
ENGINE_FILES = [
    "fold_engine.cpp",
    "best_placement.cpp",
    "group_engine.cpp",
    "sklearn_placement.cpp",
    "group_kinds.cpp",
    "refine_folds.cpp",
    "fold_shares.cpp",
    "size_repair.cpp",
    "recode_labels.cpp",
    "scratch_memory.cpp",
]


def engine_dir():
    given = os.environ.get("QUORVEL_ENGINE_SRC")
    if given:
        directory = Path(given).resolve()
    elif (HERE / SDIST_ENGINE).is_dir():
        directory = HERE / SDIST_ENGINE
    else:
        directory = HERE.parent / "src"
    missing = [name for name in ENGINE_FILES if not (directory / name).is_file()]
    if missing:
        sys.exit(
            f"quorvel: the engine sources are not in {directory} (missing "
            f"{', '.join(missing)}). Build from the repository (pip install "
            "./python builds in place) or from an sdist, or set QUORVEL_ENGINE_SRC "
            "to the repository's src/ directory."
        )
    return directory


def engine_headers(directory):
    """The engine's headers that the compiled files include, followed from
    file to file."""
    seen, pending = set(), [directory / name for name in ENGINE_FILES]
    pending.append(HERE / "quorvel" / "_engine.cpp")
    while pending:
        text = pending.pop().read_text(encoding="utf-8")
        for header in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.MULTILINE):
            if header not in seen and (directory / header).is_file():
                seen.add(header)
                pending.append(directory / header)
    return sorted(seen)


def description_file(directory):
    inside = directory / "DESCRIPTION"
    return inside if inside.is_file() else directory.parent / "DESCRIPTION"


def version(directory):
    text = description_file(directory).read_text(encoding="utf-8")
    return re.search(r"^Version:\s*(\S+)", text, re.MULTILINE).group(1)


class sdist_with_engine(sdist):
    """An sdist that carries the engine's sources and the DESCRIPTION, copied
    into engine/ of the release tree (never into the repository)."""

    def make_release_tree(self, base_dir, files):
        # Sources outside this directory (../src) are not the sdist's own.
        files = [name for name in files if not name.startswith("..")]
        super().make_release_tree(base_dir, files)
        source = engine_dir()
        target = Path(base_dir) / SDIST_ENGINE
        target.mkdir(exist_ok=True)
        for name in ENGINE_FILES + engine_headers(source):
            shutil.copyfile(source / name, target / name)
        shutil.copyfile(description_file(source), target / "DESCRIPTION")


src = engine_dir()
# setuptools takes sources relative to this directory (the build's working
# directory), not absolute paths.
relative = Path(os.path.relpath(src, HERE))
extension = Pybind11Extension(
    "quorvel._engine",
    ["quorvel/_engine.cpp"] + [str(relative / name) for name in ENGINE_FILES],
    include_dirs=[str(src)],
    cxx_std=17,
    # The fold scores must round alike on every machine and in both
    # languages: no contraction into fused multiply-adds. Python's own flags
    # add -fwrapv, which R's do not: the engine is compiled as R compiles it.
    extra_compile_args=["-O2", "-ffp-contract=off", "-fno-wrapv"],
)

setup(version=version(src), ext_modules=[extension],
      cmdclass={"build_ext": build_ext, "sdist": sdist_with_engine})
