# One path, timed in a fresh process: seconds, the peak of R's heap during
# the path (gc's "max used" of vectors and cons cells, less what was in use
# before it started) and the peak resident memory of the whole process (R's
# heap plus the driver's and the engine's own allocations).
#   in_engine:    stratified_group_folds_db() on the lazy table; the result
#                 stays in the database as a temporary table.
#   count_query:  only its aggregate query, the group x stratum counts
#                 collected into R: the part of in_engine that the placement
#                 and the write-back come on top of.
#   collect_rows: the two columns collected into R, then
#                 stratified_group_folds().
# Usage: Rscript bench/db/measure_path.R in_engine|count_query|collect_rows
path <- commandArgs(trailingOnly = TRUE)[[1]]
suppressPackageStartupMessages(library(quorvel))
source("bench/db/connect.R")
con <- connect_bench()
visits <- dplyr::tbl(con, "visits")
before <- gc(reset = TRUE)

seconds <- system.time(switch(path,
  in_engine = {
    folds <- stratified_group_folds_db(visits, patient, class, k = 5)
  },
  count_query = {
    counts <- dplyr::collect(dplyr::ungroup(dplyr::count(visits, patient, class)))
  },
  collect_rows = {
    rows <- dplyr::collect(dplyr::select(visits, patient, class))
    folds <- stratified_group_folds(rows$class, rows$patient, k = 5)
  }
))[["elapsed"]]

after <- gc()
peak_heap_mb <- sum(after[, 6L]) - sum(before[, 2L])  # max used - used, in MB
cat(sprintf("%-13s %10.1f %14.0f %16.0f\n", path, seconds, peak_heap_mb,
            peak_process_mb()))
DBI::dbDisconnect(con)
