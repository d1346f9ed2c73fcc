# Writes the R package's database folds of a table, as its default path
# writes them into the database, for the Python tests to compare with.
# Usage: Rscript python/tests/r_db_folds.R BACKEND PATH TABLE GROUP K OUTDIR STRATA...
#   BACKEND  sqlite (PATH: the database file) or postgresql (PATH unused; the
#            server of QUORVEL_PG_HOST, QUORVEL_PG_PORT, QUORVEL_PG_USER,
#            QUORVEL_PG_DBNAME)
#   STRATA   one setting per argument: column names joined by ","
# Writes OUTDIR/folds_<i>.csv for the i-th setting: the group column and
# `fold` (from 1).
suppressPackageStartupMessages(library(quorvel))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 7L) {
  stop("usage: Rscript r_db_folds.R BACKEND PATH TABLE GROUP K OUTDIR STRATA...",
       call. = FALSE)
}
con <- if (args[[1L]] == "sqlite") {
  DBI::dbConnect(RSQLite::SQLite(), args[[2L]])
} else {
  Sys.setenv(TZ = Sys.getenv("TZ", "UTC"))
  settings <- Sys.getenv(c("QUORVEL_PG_HOST", "QUORVEL_PG_PORT", "QUORVEL_PG_USER",
                           "QUORVEL_PG_DBNAME"))
  names(settings) <- c("host", "port", "user", "dbname")
  do.call(DBI::dbConnect, c(list(RPostgres::Postgres()), as.list(settings[nzchar(settings)])))
}
data <- dplyr::tbl(con, args[[3L]])
group <- args[[4L]]
settings <- args[-(1:6)]
for (i in seq_along(settings)) {
  strata <- strsplit(settings[[i]], ",", fixed = TRUE)[[1L]]
  folds <- suppressMessages(stratified_group_folds_db(data, group, strata,
                                                      k = as.integer(args[[5L]])))
  utils::write.csv(as.data.frame(dplyr::collect(folds)),
                   file.path(args[[6L]], sprintf("folds_%d.csv", i)), row.names = FALSE,
                   fileEncoding = "UTF-8")
}
DBI::dbDisconnect(con)
