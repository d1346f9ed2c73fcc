# Bounds at the engine's boundary: the refinement's tables (distinct group
# compositions x folds) are counted against option quorvel.max_table_bytes
# before they are allocated, in every entry; k above the groups and spans
# of labels beyond what ints can number are refused or capped, never
# converted out of range.

# 3000 groups of distinct compositions (counts 1..3000 in one stratum, a
# second stratum of one row in every other group).
distinct_groups <- function() {
  size <- 1:3000
  group <- rep(seq_along(size), size)
  strata <- rep(1L, length(group))
  strata[cumsum(size)[c(TRUE, FALSE)]] <- 2L
  list(strata = strata, group = group)
}

test_that("refinement tables beyond max_table_bytes are refused before placing", {
  d <- distinct_groups()
  old <- options(quorvel.max_table_bytes = 2e6)
  on.exit(options(old))
  cells <- aggregate(list(n = rep(1, length(d$group))),
                     list(group = d$group, stratum = d$strata), sum)
  entries <- list(
    rows = function(...) stratified_group_folds(d$strata, d$group, 200, ...),
    frame = function(...) stratified_group_folds(data.frame(a = d$strata, b = d$strata %% 2),
                                                 d$group, 200, ...),
    counts = function(...) stratified_group_folds_counts(cells, group, stratum, n, k = 200, ...))
  for (name in names(entries)) {
    for (method in c("balance", "greedy")) {
      expect_error(entries[[name]](method = method),
                   class = "quorvel_too_costly", info = paste(name, method))
      expect_error(entries[[name]](method = method),
                   "refining the placement would need tables of .* bytes .*3000 distinct group compositions in 200 folds.*quorvel.max_table_bytes",
                   info = paste(name, method))
      expect_no_error(entries[[name]](method = method, refine = FALSE))
    }
  }
  options(quorvel.max_table_bytes = Inf)
  expect_length(stratified_group_folds(d$strata, d$group, 200), length(d$group))
})

test_that("the engine refuses k above the groups and caps the span of labels", {
  row_folds <- function(k) .Call(quorvel:::`_quorvel_engine_row_folds`, c(1L, 2L, 1L),
                                 c(1L, 2L, 3L), 2L, 3L, k, "balance", NULL, TRUE, 0.01, NULL)
  expect_error(row_folds(4L), "k must be at most n_groups")
  expect_error(row_folds(1e6L), "k must be at most n_groups")
  expect_length(row_folds(3L), 3L)
  expect_error(.Call(quorvel:::`_quorvel_engine_count_folds`, 1:2, 1:2, c(1, 1), 2L, 2L,
                     5L, "greedy", NULL, FALSE, 0.01), "k must be at most n_groups")

  recode <- function(x, max_span) .Call(quorvel:::`_quorvel_recode_whole_numbers`, x, max_span, FALSE)
  # A bound far above 2^31 (or infinite) acts as the cap of 2^31 - 1 values.
  for (bound in c(1e300, Inf, 2^40)) {
    expect_identical(recode(c(5, 3, 5), bound), list(id = c(2L, 1L, 2L), labels = c(3, 5)))
    expect_null(recode(c(-2^31 + 1, 2^31), bound))
  }
  expect_null(recode(c(5, 3), NaN))
  expect_null(recode(c(5, 3), 1))
})

test_that("the engine's errors reach R by their kind", {
  row_folds <- function(s, k) .Call(quorvel:::`_quorvel_engine_row_folds`, s, 1:4, 2L, 4L,
                                    k, "balance", NULL, TRUE, 0.01, NULL)
  # A bad argument: a plain error with the engine's message.
  bad <- tryCatch(row_folds(c(1L, 3L, 1L, 2L), 2L), error = identity)
  expect_false(inherits(bad, "quorvel_error"))
  expect_match(conditionMessage(bad), "strata and groups must hold ids")
  # Too costly: the package's class, with the engine's figures.
  costly <- withr::with_options(list(quorvel.max_steps = 10),
                                tryCatch(row_folds(c(1L, 2L, 1L, 2L), 2L), error = identity))
  expect_identical(class(costly),
                   c("quorvel_too_costly", "quorvel_error", "error", "condition"))
  expect_identical(costly$exceeded, "steps")
  expect_identical(costly$limit, 10)
  expect_identical(costly$steps, quorvel:::placement_cost(4, 4, 2, 2, "balance")$steps)
})
