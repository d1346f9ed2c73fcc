#!/usr/bin/env bash
# Compiles every native driver outside the package (benches, fuzz harnesses,
# tools and the test programs) against today's sources, syntax only, so
# that a driver left behind by a change of the engine's functions fails the
# build instead of a later run. Each file is checked on its own with the
# package's flags, the include paths of src/engine, src/routines, tools/fuzz/, R, Rcpp and
# RcppArmadillo, and every optional part of the fuzz harness switched on.
# Exits non-zero, naming the files, when any fails.
#
# Usage: bash tools/compile_native_drivers.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cxx=$(R CMD config CXX 2>/dev/null)
[ -n "$cxx" ] || cxx=g++
r_include=$(R CMD config --cppflags)
rcpp=$(Rscript -e 'cat(system.file("include", package = "Rcpp"))')
arma=$(Rscript -e 'cat(system.file("include", package = "RcppArmadillo"))')
[ -n "$rcpp" ] && [ -n "$arma" ] || { echo "compile_native_drivers: Rcpp and RcppArmadillo are needed" >&2; exit 2; }

flags=(-std=gnu++14 -fsyntax-only -ffp-contract=off -DARMA_64BIT_WORD=1
       -DARMA_DONT_USE_OPENMP -DQUORVEL_FUZZ_RECODE -DQUORVEL_FUZZ_GROUP_ENGINE
       -DQUORVEL_FUZZ_REFINE -I "$root/src/engine" -I "$root/src/routines" -I "$root/tools/fuzz"
       $r_include -I "$rcpp" -I "$arma")
failed=()
count=0
while IFS= read -r file; do
  count=$((count + 1))
  if ! $cxx "${flags[@]}" "$file"; then
    failed+=("$file")
  fi
done < <(find bench tools tests/testthat/kernels -name '*.cpp' | sort)

if [ ${#failed[@]} -gt 0 ]; then
  echo "compile_native_drivers: ${#failed[@]} of $count drivers fail to compile: ${failed[*]}" >&2
  exit 1
fi
echo "compile_native_drivers: all $count drivers compile"
