#!/usr/bin/env bash
# Processor time of the engine's entry in two versions of src/engine: a
# commit's (its files exported with git archive) and the working tree's.
# entry_timing.cpp is built against each with the package's flags, and the
# two programs run in turns, so that a burst of load on a shared machine
# slows both alike; each setting's least thread processor seconds over every
# round is reported with the ratio, and the folds' checksums must agree.
# With --instructions the instructions of one call are counted as well
# (valgrind's callgrind), a measure that the machine's load leaves alone.
#
# Usage: bash bench/engine/compare_builds.sh BASE_COMMIT [ROUNDS] [--instructions]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
base=${1:?a base commit is needed}
rounds=${2:-6}
count_instructions=${3:-}
work=$(mktemp -d -t quorvel-builds-XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/base"
git -C "$root" archive "$base" src/engine | tar -x -C "$work/base"
cxx=$(R CMD config CXX 2>/dev/null || echo g++)
flags=(-O2 -g -fpic -fstack-protector-strong -D_FORTIFY_SOURCE=2 -ffp-contract=off -DNDEBUG
       -DARMA_64BIT_WORD=1 -DARMA_DONT_USE_OPENMP)
$cxx "${flags[@]}" -I "$work/base/src/engine" "$root/bench/engine/entry_timing.cpp" \
  "$work"/base/src/engine/*.cpp -o "$work/before"
$cxx "${flags[@]}" -I "$root/src/engine" "$root/bench/engine/entry_timing.cpp" \
  "$root"/src/engine/*.cpp -o "$work/after"

for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then order="before after"; else order="after before"; fi
  for build in $order; do
    "$work/$build" 3 | sed "s/^/$build /" >> "$work/runs"
  done
done
if [ "$count_instructions" = "--instructions" ]; then
  for setting in $("$work/before" 0 | cut -d' ' -f1); do
    for build in before after; do
      n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
            --toggle-collect='engine_row_group_folds*' "$work/$build" 1 "$setting" 2>&1 |
          sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
      echo "$build $setting $n" >> "$work/instructions"
    done
  done
fi

echo "Processor seconds (thread), least of $rounds rounds x 3 calls; $base against the working tree."
echo
echo "| setting | before | after | after / before | folds equal |"
echo "|---|---|---|---|---|"
awk '{ key = $2; if (!(key in order)) { order[key] = ++n; name[n] = key }
       if (!((key, $1) in best) || $3 < best[key, $1]) best[key, $1] = $3
       sums[key] = sums[key] " " $4 }
     END { for (i = 1; i <= n; i++) { k = name[i]; split(sums[k], s, " "); same = "yes"
             for (j in s) if (s[j] != s[1]) same = "no"
             printf "| %s | %.4f | %.4f | %.3f | %s |\n", k, best[k, "before"], best[k, "after"],
                    best[k, "after"] / best[k, "before"], same } }' "$work/runs"
if [ -f "$work/instructions" ]; then
  echo
  echo "| setting | instructions, before | instructions, after | after / before |"
  echo "|---|---|---|---|"
  awk '{ v[$2, $1] = $3; if (!($2 in seen)) { seen[$2] = 1; name[++n] = $2 } }
       END { for (i = 1; i <= n; i++) { k = name[i]
               printf "| %s | %.0f | %.0f | %.4f |\n", k, v[k, "before"], v[k, "after"],
                      v[k, "after"] / v[k, "before"] } }' "$work/instructions"
fi
echo
echo "Load average at the end: $(cat /proc/loadavg)."
