# The engine's bounds and its one group per fold hold alike for every entry:
# rows (folds, repeats, rsample), counts and a database (SQLite). The bounds
# reach the engine from each entry, and the estimate counts the strata of
# each variable.

bound_rows <- function(n_groups, size, levels, seed = 1) {
  set.seed(seed)
  n <- n_groups * size
  rows <- data.frame(g = rep(sprintf("g%03d", seq_len(n_groups)), each = size))
  for (j in seq_along(levels)) {
    codes <- c(seq_len(levels[[j]]), sample.int(levels[[j]], n - levels[[j]], TRUE))
    rows[[sprintf("s%d", j - 1L)]] <- sprintf("v%d", codes)
  }
  rows
}

bound_entries <- list(
  folds = function(rows, strata, k, ...) {
    stratified_group_folds(rows[strata], rows$g, k, ...)
  },
  repeats = function(rows, strata, k, ...) {
    repeated_group_folds(rows[strata], rows$g, k, repeats = 1, ...)
  },
  rsample = function(rows, strata, k, ...) {
    skip_if_not_installed("rsample")
    stratified_group_vfold_cv(rows, g, v = k, strata = dplyr::all_of(strata), ...)
  },
  counts = function(rows, strata, k, ...) {
    counts <- as.data.frame(table(rows[c("g", strata)]), stringsAsFactors = FALSE)
    stratified_group_folds_counts(counts[counts$Freq > 0, ], "g", strata, "Freq", k, ...)
  },
  database = function(rows, strata, k, ...) {
    con <- connect_database("SQLite")
    stratified_group_folds_db(lazy_table(con, rows), "g", strata, k, collect = TRUE, ...)
  }
)

test_that("every entry keeps the bounds of options quorvel.max_*", {
  # The refinement's tables of 40 groups in 5 folds exceed 400 bytes (the
  # placement's estimate, 320 bytes, fits); two variables of 8 levels need
  # 100 x 5 x (16 x 5 + 16) = 48,000 steps (the strata summed into one
  # variable would give 28,000).
  cases <- list(
    list(rows = bound_rows(40, 5, 2), strata = "s0",
         refused = list(quorvel.max_table_bytes = 400),
         allowed = list(quorvel.max_table_bytes = Inf)),
    list(rows = bound_rows(100, 8, c(8, 8)), strata = c("s0", "s1"),
         refused = list(quorvel.max_steps = 40000),
         allowed = list(quorvel.max_steps = 48000)))
  for (case in cases) {
    for (name in names(bound_entries)) {
      entry <- bound_entries[[name]]
      info <- paste(name, names(case$refused))
      withr::with_options(case$refused, expect_error(
        suppressWarnings(entry(case$rows, case$strata, 5)),
        class = "quorvel_too_costly", info = info))
      withr::with_options(case$allowed, expect_no_error(
        suppressWarnings(entry(case$rows, case$strata, 5)), message = info))
    }
  }
})

test_that("the estimate counts the strata of each variable", {
  cost <- quorvel:::placement_cost(800, 100, c(8, 8), 5, "balance")
  expect_identical(cost$steps, 48000)
  expect_identical(quorvel:::placement_cost(800, 100, 16, 5, "balance")$steps, 28000)
})

test_that("as many folds as groups give each group a fold of its own", {
  rows <- bound_rows(12, 3, 3, seed = 4)
  expect_identical(stratified_group_folds(rows$s0, rows$g, 12), rep(1:12, each = 3))
  set.seed(5)
  order <- sample.int(12)
  rank <- integer(12)
  rank[order] <- 1:12
  set.seed(5)
  expect_identical(stratified_group_folds(rows$s0, rows$g, 12, shuffle = TRUE),
                   rep(rank, each = 3))
  counts <- as.data.frame(table(rows[c("g", "s0")]), stringsAsFactors = FALSE)
  by_counts <- stratified_group_folds_counts(counts[counts$Freq > 0, ], "g", "s0", "Freq", 12)
  expect_identical(by_counts$fold[order(by_counts$g)], 1:12)
})
