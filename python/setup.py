"""Builds quorvel's extension from the engine sources of the repository.

The engine is the one the R package compiles: its files are compiled where
they are, in ``src/`` beside this ``python/`` directory, never copied. pip
(21.3 and later) builds a local directory in place, so the path is found from
this file's location; a build from a copy elsewhere sets QUORVEL_ENGINE_SRC
to the repository's ``src/`` directory.
"""
import os
import sys
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

HERE = Path(__file__).resolve().parent

# The engine's entry (fold_engine.h) and the files it calls: no R header and
# no Armadillo. r_interface.cpp is R's glue and the row-level kernels belong
# to R's routines, so neither is compiled here.
ENGINE_FILES = [
    "fold_engine.cpp",
    "best_placement.cpp",
    "group_engine.cpp",
    "group_kinds.cpp",
    "refine_folds.cpp",
    "fold_shares.cpp",
    "recode_labels.cpp",
]


def engine_dir():
    given = os.environ.get("QUORVEL_ENGINE_SRC")
    directory = Path(given).resolve() if given else HERE.parent / "src"
    missing = [name for name in ENGINE_FILES if not (directory / name).is_file()]
    if missing:
        sys.exit(
            f"quorvel: the engine sources are not in {directory} (missing "
            f"{', '.join(missing)}). Build from the repository (pip install "
            "./python builds in place) or set QUORVEL_ENGINE_SRC to its src/ "
            "directory."
        )
    return directory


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

setup(ext_modules=[extension], cmdclass={"build_ext": build_ext})
