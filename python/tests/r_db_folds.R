# Writes the R package's database folds of a table, as its default path
# writes them into the database, for the Python tests to compare with.
# Usage: Rscript python/tests/r_db_folds.R BACKEND PATH TABLE GROUP STRATA K OUT
#   BACKEND  sqlite (PATH: the database file) or postgresql (PATH unused; the
#            server of QUORVEL_PG_HOST, QUORVEL_PG_PORT, QUORVEL_PG_USER,
#            QUORVEL_PG_DBNAME)
#   STRATA   column names joined by ","
#   OUT      a CSV file of the group column and `fold` (from 1)
suppressPackageStartupMessages(library(quorvel))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 7L) {
  stop("usage: Rscript r_db_folds.R BACKEND PATH TABLE GROUP STRATA K OUT", call. = FALSE)
}
group <- args[[4L]]
strata <- strsplit(args[[5L]], ",", fixed = TRUE)[[1L]]
con <- if (args[[1L]] == "sqlite") {
  DBI::dbConnect(RSQLite::SQLite(), args[[2L]])
} else {
  Sys.setenv(TZ = Sys.getenv("TZ", "UTC"))
  settings <- Sys.getenv(c(host = "QUORVEL_PG_HOST", port = "QUORVEL_PG_PORT",
                           user = "QUORVEL_PG_USER", dbname = "QUORVEL_PG_DBNAME"))
  do.call(DBI::dbConnect, c(list(RPostgres::Postgres()), as.list(settings[nzchar(settings)])))
}
folds <- suppressMessages(stratified_group_folds_db(dplyr::tbl(con, args[[3L]]), group,
                                                    strata, k = as.integer(args[[6L]])))
utils::write.csv(as.data.frame(dplyr::collect(folds)), args[[7L]], row.names = FALSE,
                 fileEncoding = "UTF-8")
DBI::dbDisconnect(con)
