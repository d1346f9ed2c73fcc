# Command-line options of run_suite.R and the grid of settings they select.

suite_usage <- "usage: Rscript bench/suite/run_suite.R [--max-rows 1e7] [--min-rows 1e4]
       [--quick] [--strata 2,5,20] [--k 5,10] [--peer-cap 120] [--out DIR]
  --max-rows  largest number of rows (powers of ten from --min-rows); 1e8 adds
              the largest settings, see the README for their time and memory
  --quick     only 5 strata and k = 5, the settings the plot shows
  --strata    numbers of strata, comma-separated
  --k         numbers of folds, comma-separated
  --peer-cap  seconds: a peer is skipped where its CPU time predicted from
              the smaller settings exceeds this (a run is cut at 3 times it)
  --out       folder of suite.csv, suite.md, time_vs_rows.png and suite.log
"

parse_suite_options <- function(args) {
  options <- list(max_rows = 1e7, min_rows = 1e4, strata = c(2L, 5L, 20L),
                  k = c(5L, 10L), peer_cap = 120, out = NULL)
  numbers <- function(value) as.numeric(strsplit(value, ",", fixed = TRUE)[[1]])
  i <- 1L
  while (i <= length(args)) {
    flag <- args[i]
    if (flag %in% c("-h", "--help")) {
      cat(suite_usage)
      quit(status = 0)
    }
    if (flag == "--quick") {
      options$strata <- 5L
      options$k <- 5L
      i <- i + 1L
      next
    }
    valued <- c("--max-rows", "--min-rows", "--strata", "--k", "--peer-cap", "--out")
    if (!flag %in% valued) stop("unknown option ", flag, "\n", suite_usage, call. = FALSE)
    if (i == length(args)) stop("missing value after ", flag, "\n", suite_usage, call. = FALSE)
    value <- args[i + 1L]
    switch(flag,
      "--max-rows" = options$max_rows <- numbers(value),
      "--min-rows" = options$min_rows <- numbers(value),
      "--strata" = options$strata <- as.integer(numbers(value)),
      "--k" = options$k <- as.integer(numbers(value)),
      "--peer-cap" = options$peer_cap <- numbers(value),
      "--out" = options$out <- value
    )
    i <- i + 2L
  }
  if (anyNA(unlist(options[c("max_rows", "min_rows", "strata", "k", "peer_cap")]))) {
    stop("option values must be numbers\n", suite_usage, call. = FALSE)
  }
  options
}

# One row per setting, smallest data first, so that the peers' times on the
# smaller settings are known when their larger ones are predicted.
suite_grid <- function(options) {
  rows <- 10^seq(round(log10(options$min_rows)), round(log10(options$max_rows)))
  grid <- expand.grid(k = options$k, strata = options$strata,
                      rows_per_group = c(10, 100), rows = rows)
  grid$groups <- grid$rows / grid$rows_per_group
  grid <- grid[grid$groups >= max(grid$k), c("rows", "groups", "rows_per_group", "strata", "k")]
  rownames(grid) <- NULL
  grid
}
