#!/usr/bin/env bash
# The Python SQL entry against R's database entry in PostgreSQL, on the rows
# of bench/db (visits: patient integer, class text; three classes), at 10^6
# and 10^7 rows (10 rows per patient). Starts a throwaway PostgreSQL cluster,
# loads the rows with bench/db/load_rows.R, times each entry in a fresh
# process (seconds, peak resident memory of the process), checks that both
# give every patient the same fold, and stops the cluster.
# Usage: nice bash bench/python_scale/db_scale.sh [rows ...]   (after tools/setup.R)
# Prints the table; keep it with `| tee bench/python_scale/results/db_scale.txt`.
set -euo pipefail
cd "$(dirname "$0")/../.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
python=.venv/bin/python
export TZ=${TZ:-UTC}  # RPostgres asks timedatectl otherwise
source tools/postgres_cluster.sh
trap postgres_cluster_stop EXIT
postgres_cluster_start
drop() {
  "$python" -c "import os, psycopg2; c = psycopg2.connect(host=os.environ['QUORVEL_PG_HOST'], port=os.environ['QUORVEL_PG_PORT'], user=os.environ['QUORVEL_PG_USER'], dbname=os.environ['QUORVEL_PG_DBNAME']); c.autocommit = True; c.cursor().execute('DROP TABLE IF EXISTS visits')"
}
for rows in "${sizes[@]}"; do
  drop
  Rscript bench/db/load_rows.R "$rows" $((rows / 10))
  printf "%-13s %10s %14s %16s\n" path seconds R_heap_peak_MB process_peak_MB
  Rscript bench/db/measure_path.R in_engine | sed 's/^in_engine    /R_engine     /'
  "$python" bench/python_scale/measure_db.py in_engine
  "$python" bench/python_scale/measure_db.py check
done
