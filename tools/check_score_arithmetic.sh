#!/usr/bin/env bash
# Builds and runs the bit-for-bit comparison of the std-balance score with the
# installed Armadillo's stddev and mean, with the package's compiler flags.
set -euo pipefail
cd "$(dirname "$0")/.."
arma=$(Rscript -e 'cat(system.file("include", package = "RcppArmadillo"))')
out=$(mktemp -d)
g++ -std=gnu++14 -O2 -ffp-contract=off -DARMA_64BIT_WORD=1 -DARMA_DONT_USE_OPENMP \
  -Isrc/engine -Isrc/routines -I"$arma" tools/check_score_arithmetic.cpp -o "$out/check_score_arithmetic"
"$out/check_score_arithmetic"
rm -rf "$out"
