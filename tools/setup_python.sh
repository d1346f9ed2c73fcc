#!/usr/bin/env bash
# Sets up the Python package (python/): Debian's Python stack with apt where
# it is missing (as root), then a virtual environment in .venv that sees
# Debian's packages, with quorvel built from this source tree (Sphinx and
# numpydoc build its documentation, tools/build_docs.sh). Idempotent:
# quorvel is rebuilt only when its sources or the engine's have changed.
# Run from the project root; tools/setup.R runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

python=/usr/bin/python3  # Debian's own: another python3 may come first on PATH
debs="python3-numpy python3-pandas python3-sklearn python3-pytest python3-pybind11
python3-setuptools python3-venv python3-matplotlib python3-dev python3-dask python3-distributed
python3-psycopg2 python3-sqlalchemy python3-sphinx python3-numpydoc"

missing=""
for deb in $debs; do
  dpkg-query -W -f='${Status}' "$deb" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $deb"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "setup_python.sh: missing Debian packages:$missing (install them as root)" >&2
    exit 1
  fi
  echo "Installing with apt-get:$missing"
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck disable=SC2086
  apt-get install -y --no-install-recommends $missing ||
    { apt-get update && apt-get install -y --no-install-recommends $missing; }
fi

if [ ! -x .venv/bin/python ]; then
  echo "setup_python.sh: creating the virtual environment .venv (with Debian's packages)"
  "$python" -m venv --system-site-packages .venv
fi

stamp=$(cat python/setup.py python/pyproject.toml python/quorvel/*.py python/quorvel/*.cpp \
          src/engine/*.h src/engine/*.cpp | md5sum | cut -d' ' -f1)
stamp_file=.venv/quorvel-source-stamp
if [ "$(cat "$stamp_file" 2>/dev/null)" != "$stamp" ] ||
   ! .venv/bin/python -c "import quorvel._engine" 2>/dev/null; then
  # A stale build directory could hold objects of older engine sources.
  rm -rf python/build python/quorvel.egg-info
  echo "setup_python.sh: building the Python package from python/ into .venv (compiles the engine: about a minute)"
  .venv/bin/pip install --quiet --no-build-isolation --no-deps ./python
  echo "$stamp" > "$stamp_file"
  echo "setup_python.sh: quorvel installed in .venv"
else
  echo "setup_python.sh: the Python package in .venv is up to date"
fi
