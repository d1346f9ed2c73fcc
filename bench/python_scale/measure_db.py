"""The Python SQL entry on the benchmark table of bench/db (visits: patient,
class), timed in a fresh process, as bench/db/measure_path.R times R's.

Usage (run by bench/python_scale/db_scale.sh, which starts the server):
  .venv/bin/python bench/python_scale/measure_db.py in_engine|check
  in_engine: quorvel.sql.stratified_group_folds_db() on the table; the result
             stays in the database as a temporary table. Prints the seconds
             and the peak resident memory of the process (MB).
  check:     the group -> fold table (collect=True) against R's database
             entry on the same table (R's folds minus one).
"""
import io
import os
import resource
import subprocess
import sys
import time

import pandas as pd
import psycopg2

from quorvel.sql import stratified_group_folds_db


def connect():
    return psycopg2.connect(host=os.environ["QUORVEL_PG_HOST"],
                            port=os.environ["QUORVEL_PG_PORT"],
                            user=os.environ["QUORVEL_PG_USER"],
                            dbname=os.environ["QUORVEL_PG_DBNAME"])


R_FOLDS = """
suppressPackageStartupMessages(library(quorvel))
source("bench/db/connect.R")
con <- connect_bench()
folds <- stratified_group_folds_db(dplyr::tbl(con, "visits"), patient, class, k = 5,
                                   collect = TRUE)
utils::write.csv(folds, stdout(), row.names = FALSE)
"""


def main():
    path = sys.argv[1]
    con = connect()
    if path == "in_engine":
        start = time.perf_counter()
        stratified_group_folds_db(con, "visits", "patient", "class", 5)
        seconds = time.perf_counter() - start
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
        print(f"{'python_engine':<13} {seconds:10.1f} {'':>14} {peak:16.0f}")
        return
    python = stratified_group_folds_db(con, "visits", "patient", "class", 5, collect=True)
    r = pd.read_csv(io.StringIO(subprocess.run(["Rscript", "-e", R_FOLDS], check=True,
                                               capture_output=True, text=True).stdout))
    same = (python["patient"].tolist() == r["patient"].tolist()
            and (python["fold"].to_numpy() == r["fold"].to_numpy() - 1).all())
    print(f"same fold for every patient in Python and R: {same}")
    if not same:
        sys.exit(1)


if __name__ == "__main__":
    main()
