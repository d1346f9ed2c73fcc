# The database entry on SQLite as the number of groups grows: seconds of
# stratified_group_folds_db() (R) and of quorvel.sql.stratified_group_folds_db()
# (Python) on an in-memory table of three rows per group, in two strata. The
# time should grow about in proportion to the groups; the step that makes
# the result table finds each group's fold by its number (see
# create_ids_table() in R/write_fold_table.R and _ids_columns() in
# python/quorvel/sql.py).
# Usage: Rscript bench/db/sqlite_groups.R [groups ...] [--python PYTHON]
#   (default groups 1000 10000 100000; PYTHON, e.g. .venv/bin/python, also
#    times the Python entry on the same rows)
args <- commandArgs(trailingOnly = TRUE)
python <- NULL
at <- match("--python", args)
if (!is.na(at)) {
  python <- args[[at + 1L]]
  args <- args[-c(at, at + 1L)]
}
sizes <- if (length(args)) as.numeric(args) else c(1e3, 1e4, 1e5)
suppressPackageStartupMessages(library(quorvel))

python_code <- "
import sqlite3, sys, time
from quorvel.sql import stratified_group_folds_db
source = sqlite3.connect(sys.argv[1])
con = sqlite3.connect(':memory:')
source.backup(con)
start = time.perf_counter()
stratified_group_folds_db(con, 'visits', 'patient', 'status', 5)
print(f'{time.perf_counter() - start:.2f}')
"

cat(sprintf("%9s %10s %14s\n", "groups", "R_seconds", "Python_seconds"))
for (groups in sizes) {
  set.seed(1)
  rows <- data.frame(patient = rep(sprintf("p%07d", seq_len(groups)), each = 3L),
                     status = sample(0:1, 3 * groups, replace = TRUE))
  con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
  data <- dplyr::copy_to(con, rows, "visits", temporary = FALSE)
  seconds <- system.time(stratified_group_folds_db(data, patient, status, k = 5))[["elapsed"]]
  python_seconds <- NA_real_
  if (!is.null(python)) {
    file <- tempfile(fileext = ".sqlite")
    file_con <- DBI::dbConnect(RSQLite::SQLite(), file)
    DBI::dbWriteTable(file_con, "visits", rows)
    DBI::dbDisconnect(file_con)
    script <- tempfile(fileext = ".py")
    writeLines(python_code, script)
    python_seconds <- as.numeric(system2(python, c(script, file), stdout = TRUE))
    unlink(c(file, script))
  }
  DBI::dbDisconnect(con)
  cat(sprintf("%9d %10.2f %14.2f\n", as.integer(groups), seconds, python_seconds))
}
