#!/usr/bin/env bash
# Runs the whole test suite under valgrind's memcheck (R and the package's
# native code in one process) and prints the summary: the tests' closing
# lines, memcheck's error count and its leak summary. Exits non-zero when a
# test fails, when memcheck reports an error or when memory is definitely
# lost. The suite runs some 20 to 50 times slower than without valgrind.
# Usage, from the project root after tools/setup.R:
#   bash tools/valgrind_tests.sh [LOG]   (the full valgrind log, default a temp file)
set -uo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }
log=${1:-$(mktemp -t quorvel-valgrind-XXXXXX.log)}
tests=$(mktemp -t quorvel-valgrind-tests-XXXXXX.txt)

echo "Testing quorvel installed in $(Rscript -e 'cat(dirname(find.package("quorvel")))')"
# Only the R process is traced: the small programs that some tests build run
# as children, outside valgrind.
R --no-save --no-restore --no-echo -d valgrind \
  --debugger-args="--error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite --log-file=$log" \
  -f tools/run_tests.R >"$tests" 2>&1
status=$?

echo "Tests under valgrind:"
tail -n 2 "$tests"
echo "Memcheck ($log):"
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable" "$log" |
  sed 's/^==[0-9]*== */  /'
case $status in
  0) echo "valgrind: clean"; rm -f "$tests" ;;
  99) echo "valgrind: memcheck found errors (see $log)" ;;
  *) echo "valgrind: the test run failed with status $status (output in $tests)" ;;
esac
exit "$status"
