#!/usr/bin/env bash
# Builds the libFuzzer harness of the kernels (fuzz_kernels.cpp) with
# AddressSanitizer and UndefinedBehaviorSanitizer, runs it for SECONDS
# (default 60) from the seed inputs in tools/fuzz/seeds, and prints the
# figures: executions, coverage and findings. Exits non-zero on any finding
# (a sanitizer report, a broken invariant, a crash, a timeout, running out of
# memory) or when the build fails.
#
# The kernels are built from src/routines and src/engine with the package's flags (64-bit Armadillo
# words, run-time checks on, no FMA contraction). The checks of native code
# that came later are added once a source there defines it: the recoding of
# labels (scan_whole_numbers()), the group-level engine (place_groups()),
# its refinement (refine_folds(), with the engine) and the engine's entry for
# one or several stratification variables (engine_row_group_folds()).
#
# Inputs found, the input of any finding and the logs stay in a work
# directory, never in the sources: FUZZ_WORK, or a new temporary one that is
# removed after a run without findings.
# Source-line coverage of the kernels comes from a second build that replays
# the inputs (skipped with FUZZ_COVERAGE=0 or without llvm-cov).
#
# The recoding of labels on the Python side (strings with NUL characters in
# lists, object arrays, numpy string and bytes arrays, and through the Dask
# entry where Dask is installed; integers of every numpy width) is fuzzed
# after the native harness by fuzz_labels.py, for a tenth of SECONDS (at
# least 5), with QUORVEL_PYTHON, or the project's .venv when it has the
# package; skipped, with a note, where neither has it.
#
# Usage: bash tools/fuzz/run_fuzz.sh [SECONDS]
# Needs clang++ with its runtimes (Debian: clang-14, libclang-rt-14-dev), and
# R with RcppArmadillo for the Armadillo headers.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
cxx=${CLANGXX:-$(command -v clang++-14 || command -v clang++ || true)}
[ -n "$cxx" ] || { echo "run_fuzz: clang++ is needed" >&2; exit 2; }
llvm_suffix=${cxx##*clang++}
arma=$(Rscript -e 'cat(system.file("include", package = "RcppArmadillo"))')
[ -n "$arma" ] || { echo "run_fuzz: RcppArmadillo is needed" >&2; exit 2; }
work=${FUZZ_WORK:-}
if [ -z "$work" ]; then
  work=$(mktemp -d -t quorvel-fuzz-XXXXXX)
  temporary_work=1
fi
mkdir -p "$work/corpus" "$work/findings"

# The native sources without R: the row-level routines and the engine.
sources=("$root"/src/routines/*.cpp "$root"/src/engine/*.cpp)
harness=("$root/tools/fuzz/fuzz_kernels.cpp")
defines=()
if grep -qE '^whole_number_range scan_whole_numbers\(' "${sources[@]}"; then
  harness+=("$root/tools/fuzz/fuzz_recode_labels.cpp")
  defines+=(-DQUORVEL_FUZZ_RECODE)
fi
if grep -qE '^void place_groups\(' "${sources[@]}"; then
  harness+=("$root/tools/fuzz/fuzz_group_engine.cpp")
  defines+=(-DQUORVEL_FUZZ_GROUP_ENGINE)
  if grep -qE '^int refine_folds\(' "${sources[@]}"; then
    defines+=(-DQUORVEL_FUZZ_REFINE)
  fi
  if grep -qE '^void engine_row_group_folds\(' "${sources[@]}"; then
    defines+=(-DQUORVEL_FUZZ_ENTRY)
  fi
fi

flags=(-std=gnu++14 -g -O1 -fno-omit-frame-pointer -ffp-contract=off
       -DARMA_64BIT_WORD=1 -DARMA_DONT_USE_OPENMP -DARMA_DONT_USE_LAPACK
       -DARMA_DONT_USE_BLAS "${defines[@]}"
       -I "$root/src/engine" -I "$root/src/routines" -I "$root/tools/fuzz" -I "$arma")
echo "run_fuzz: building with $cxx ${defines[*]:-(kernels only)}"
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  "${harness[@]}" "${sources[@]}" -o "$work/fuzz_kernels"

echo "run_fuzz: fuzzing for $seconds s in $work"
status=0
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  "$work/fuzz_kernels" -max_total_time="$seconds" -print_final_stats=1 \
  -timeout=10 -rss_limit_mb=2048 -max_len=1600 \
  -artifact_prefix="$work/findings/" "$work/corpus" "$root/tools/fuzz/seeds" \
  >"$work/fuzz.log" 2>&1 || status=$?

stat() { sed -n "s/^stat::$1: *//p" "$work/fuzz.log" | tail -n 1; }
edges=$(sed -n 's/.*INFO: Loaded 1 modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$work/fuzz.log" | head -n 1)
covered=$(grep -oE 'cov: [0-9]+' "$work/fuzz.log" | tail -n 1 | cut -d' ' -f2 || true)
findings=$(find "$work/findings" -type f | wc -l)
echo "Fuzzing figures:"
echo "  executions:       $(stat number_of_executed_units) ($(stat average_exec_per_sec) per second)"
echo "  edges covered:    ${covered:-?} of ${edges:-?} instrumented (harness, kernels, Armadillo)"
echo "  inputs in corpus: $(find "$work/corpus" -type f | wc -l) (new: $(stat new_units_added))"
echo "  peak memory:      $(stat peak_rss_mb) MB"
echo "  findings:         $findings"

if [ "${FUZZ_COVERAGE:-1}" != 0 ] && command -v "llvm-cov$llvm_suffix" >/dev/null &&
   command -v "llvm-profdata$llvm_suffix" >/dev/null; then
  "$cxx" "${flags[@]}" -fsanitize=fuzzer -fprofile-instr-generate -fcoverage-mapping \
    "${harness[@]}" "${sources[@]}" -o "$work/fuzz_coverage"
  LLVM_PROFILE_FILE="$work/coverage.profraw" "$work/fuzz_coverage" -runs=0 \
    "$work/corpus" "$root/tools/fuzz/seeds" >"$work/coverage.log" 2>&1 || true
  "llvm-profdata$llvm_suffix" merge -sparse "$work/coverage.profraw" -o "$work/coverage.profdata"
  echo "  source coverage of the kernels (lines, functions, branches, after replaying the corpus):"
  "llvm-cov$llvm_suffix" report "$work/fuzz_coverage" -instr-profile="$work/coverage.profdata" \
    "${sources[@]}" "$root"/src/engine/*.h "$root"/src/routines/*.h | sed 's/^/    /'
fi

python=${QUORVEL_PYTHON:-$root/.venv/bin/python}
if [ -x "$python" ] && "$python" -c 'import quorvel._labels' >/dev/null 2>&1; then
  labels_seconds=$(( seconds / 10 > 5 ? seconds / 10 : 5 ))
  (cd "$root/tools/fuzz" && "$python" fuzz_labels.py "$labels_seconds") ||
    { echo "run_fuzz: FINDING in the Python recoding of labels" >&2; status=1; }
else
  echo "run_fuzz: the Python recoding of labels is not fuzzed (no Python with quorvel: set QUORVEL_PYTHON)"
fi

if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  echo "run_fuzz: FINDING (fuzzer exit status $status); the log and inputs are in $work" >&2
  grep -E 'ERROR|invariant broken|runtime error|Test unit written' "$work/fuzz.log" | head -n 20 >&2
  exit 1
fi
echo "run_fuzz: no findings"
[ -z "${temporary_work:-}" ] || rm -rf "$work"
