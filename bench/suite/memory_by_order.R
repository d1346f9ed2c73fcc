# Peak memory of one call beyond its inputs and result, with the rows in
# random order and sorted by group, in n-length integer vectors (4n bytes).
# Each call runs in a fresh process through measure_call.R, on the suite's
# synthetic data (make_data.R): n/10 groups, 5 strata and k = 5 unless told
# (--rows-per-group 2 gives n/2 groups: the memory grows with the groups).
#
# Run from the project root after tools/setup.R:
#   Rscript bench/suite/memory_by_order.R 1e6 1e7
#   Rscript bench/suite/memory_by_order.R 1e6 1e7 --strata 20 --k 10
#   Rscript bench/suite/memory_by_order.R 2e6 --rows-per-group 1
here <- "bench/suite"
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  at <- match(name, args)
  if (is.na(at)) return(default)
  value <- as.integer(args[at + 1L])
  args <<- args[-c(at, at + 1L)]
  value
}
n_strata <- option("--strata", 5L)
k <- option("--k", 5L)
rows_per_group <- option("--rows-per-group", 10L)
rows <- as.numeric(args)
if (length(rows) == 0L) rows <- c(1e6, 1e7)
rscript <- file.path(R.home("bin"), "Rscript")

run <- function(script, args) {
  if (system2(rscript, shQuote(c(file.path(here, script), args))) != 0L) {
    stop(script, " failed", call. = FALSE)
  }
}

# A copy of the data set with its rows sorted by group (strata along).
sort_by_group <- function(dir, sorted_dir) {
  read <- function(name) {
    path <- file.path(dir, name)
    readBin(path, integer(), file.size(path) / 4, size = 4L, endian = "little")
  }
  write <- function(x, name) {
    con <- file(file.path(sorted_dir, name), "wb")
    on.exit(close(con))
    writeBin(x, con, size = 4L, endian = "little")
  }
  dir.create(sorted_dir, showWarnings = FALSE)
  group <- read("group.i32")
  rows <- order(group)
  write(group[rows], "group.i32")
  rm(group)
  write(read("strata.i32")[rows], "strata.i32")
  file.copy(file.path(dir, "group_stratum.i32"), sorted_dir, overwrite = TRUE)
}

cat("| rows | groups | strata | k | order | method | seconds | process memory | R heap |\n")
cat("| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n")
for (n in rows) {
  dir <- tempfile("memory_")
  run("make_data.R", c(format(n, scientific = FALSE),
                       format(n / rows_per_group, scientific = FALSE), n_strata, 1, dir))
  sorted_dir <- paste0(dir, "_sorted")
  sort_by_group(dir, sorted_dir)
  for (order in c("random", "sorted")) {
    for (method in c("balance", "greedy")) {
      out <- tempfile(fileext = ".csv")
      run("measure_call.R", c(method, if (order == "random") dir else sorted_dir, k, out))
      m <- utils::read.csv(out)
      vectors <- function(mb) sprintf("%.1f", mb * 2^20 / (4 * n))
      cat(sprintf("| %g | %g | %d | %d | %s | %s | %.3g | %s | %s |\n", n, n / rows_per_group,
                  n_strata, k, order, method, m$seconds, vectors(m$process_beyond_mb),
                  vectors(m$heap_beyond_mb)))
      unlink(out)
    }
  }
  unlink(c(dir, sorted_dir), recursive = TRUE)
}
