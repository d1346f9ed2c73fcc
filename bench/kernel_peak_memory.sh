#!/usr/bin/env bash
# Peak heap of one kernel call at n = 10^6 observations, 3 strata and 5 folds,
# with 10^3 and with 10^6 groups, measured by valgrind's massif (exact heap
# bytes, including the 12 MB of the three input/output arrays of the driver).
# Usage: bash bench/kernel_peak_memory.sh   (needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
arma=$(Rscript -e 'cat(system.file("include", package = "RcppArmadillo"))')
out=$(mktemp -d)
g++ -std=gnu++14 -O2 -ffp-contract=off -DARMA_64BIT_WORD=1 -DARMA_DONT_USE_OPENMP \
  -I src/engine -I src/routines -I "$arma" bench/kernel_peak_memory.cpp \
  src/routines/rss_kernels.cpp src/routines/std_balance_kernels.cpp -o "$out/kernel_peak_memory"
n=1000000
inputs=$((3 * 4 * n))
printf "%-8s %8s %14s %18s\n" kernel groups peak_heap_B beyond_arrays_B
for kernel in limited dense; do
  for groups in 1000 1000000; do
    valgrind --tool=massif --massif-out-file="$out/massif.out" \
      "$out/kernel_peak_memory" "$kernel" "$n" "$groups" 3 5 >/dev/null 2>&1
    peak=$(grep mem_heap_B= "$out/massif.out" | cut -d= -f2 | sort -n | tail -1)
    printf "%-8s %8s %14s %18s\n" "$kernel" "$groups" "$peak" "$((peak - inputs))"
  done
done
rm -rf "$out"
