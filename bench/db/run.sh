#!/usr/bin/env bash
# Folds for 10^7 rows in PostgreSQL: the in-engine path
# (stratified_group_folds_db(), which collects only the group x stratum
# counts and writes the group -> fold table back) against collecting the rows
# and calling stratified_group_folds(). Starts a throwaway PostgreSQL cluster,
# loads the rows with COPY, measures each path in a fresh R process (seconds,
# peak R heap, peak resident memory of the process), checks that both give
# every group the same fold, and stops the cluster.
# Usage: bash bench/db/run.sh [rows] [groups]   (after tools/setup.R)
set -euo pipefail
cd "$(dirname "$0")/../.."
rows=${1:-10000000}
groups=${2:-1000000}
source tools/postgres_cluster.sh
trap postgres_cluster_stop EXIT
postgres_cluster_start
Rscript bench/db/load_rows.R "$rows" "$groups"
printf "%-13s %10s %14s %16s\n" path seconds R_heap_peak_MB process_peak_MB
for path in in_engine count_query collect_rows; do
  Rscript bench/db/measure_path.R "$path"
done
Rscript bench/db/check_paths.R
