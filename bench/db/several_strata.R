# Several stratification variables in the database: one call with ten strata
# columns (one GROUP BY per variable, the groups placed once on all of them)
# against ten calls with one column each, on a table of `rows` rows in
# `groups` groups with ten variables of 2 to 5 levels. Prints seconds and the
# peak resident memory of the process, and each variable's spread of its
# strata over the folds (the largest deviation of a stratum's share in a
# fold from its share overall) for the joint call and for the folds of the
# first one-variable call.
# Usage: Rscript bench/db/several_strata.R [rows] [groups]
#   (with a server of QUORVEL_PG_*, e.g. after
#    source tools/postgres_cluster.sh; postgres_cluster_start)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
rows <- if (length(args) >= 1L) args[[1L]] else 1e6
groups <- if (length(args) >= 2L) args[[2L]] else 1e5
suppressPackageStartupMessages(library(quorvel))
source("bench/db/connect.R")
con <- connect_bench()

set.seed(1)
group <- sample.int(groups, rows, replace = TRUE)
levels <- rep(2:5, length.out = 10L)
variables <- stats::setNames(lapply(seq_along(levels), function(j) {
  # each group leans towards one level, so the folds matter
  lean <- sample.int(levels[[j]], groups, replace = TRUE)
  ifelse(stats::runif(rows) < 0.6, lean[group],
         sample.int(levels[[j]], rows, replace = TRUE))
}), paste0("v", seq_along(levels)))
table <- data.frame(g = group, variables)
invisible(DBI::dbExecute(con, "DROP TABLE IF EXISTS several_strata"))
DBI::dbWriteTable(con, "several_strata", table, copy = TRUE, temporary = FALSE)
invisible(DBI::dbExecute(con, "ANALYZE several_strata"))
data <- dplyr::tbl(con, "several_strata")
names <- names(variables)

# Largest deviation of a stratum's share in a fold from its overall share.
spread <- function(fold, x) {
  shares <- prop.table(table(fold, x), 1L)
  max(abs(sweep(shares, 2L, prop.table(table(x)))))
}
fold_of <- function(folds) {
  folds <- as.data.frame(dplyr::collect(folds))
  folds$fold[match(group, folds$g)]
}

joint <- system.time(folds <- stratified_group_folds_db(data, g, names, k = 5))[["elapsed"]]
joint_fold <- fold_of(folds)
separate <- system.time(single <- lapply(names, function(v) {
  stratified_group_folds_db(data, g, v, k = 5)
}))[["elapsed"]]
single_fold <- fold_of(single[[1L]])

cat(sprintf("%s rows, %s groups, %d variables of 2 to 5 levels, k = 5\n",
            format(rows, big.mark = ",", scientific = FALSE),
            format(groups, big.mark = ",", scientific = FALSE), length(names)))
cat(sprintf("one call, ten strata columns: %6.1f s\n", joint))
cat(sprintf("ten calls, one column each:   %6.1f s\n", separate))
cat(sprintf("peak resident memory of the process: %.0f MB\n", peak_process_mb()))
cat("largest share deviation per variable (joint call | folds of the v1-only call):\n")
for (v in names) {
  cat(sprintf("  %-3s %.5f | %.5f\n", v, spread(joint_fold, variables[[v]]),
              spread(single_fold, variables[[v]])))
}
invisible(DBI::dbExecute(con, "DROP TABLE several_strata"))
DBI::dbDisconnect(con)
