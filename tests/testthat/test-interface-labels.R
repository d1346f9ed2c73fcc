# Labels of any atomic type are recoded to ids from their sorted distinct
# values, so the same partition comes out whatever the type of the labels.
test_that("labels of every type give the folds of their sorted ids", {
  strata_id <- c(2L, 1L, 1L, 3L, 2L, 1L, 1L, 3L, 2L, 1L)
  group_id <- c(4L, 4L, 1L, 2L, 2L, 3L, 5L, 5L, 6L, 6L)
  strata_forms <- list(
    character = c("a", "b", "c")[strata_id],
    factor_unused_levels = factor(c("lo", "mid", "hi")[strata_id],
                                  levels = c("none", "lo", "mid", "hi")),
    double = c(-1.5, 0.25, 7)[strata_id],
    shifted_integer = strata_id * 1000L - 5L,
    sparse_double = c(-1e12, 0, 1e15)[strata_id]
  )
  group_forms <- list(
    character = c("A", "B", "C", "D", "E", "F")[group_id],
    # the levels, not the sorted labels, give a factor's order
    factor_levels = factor(c("f", "e", "d", "c", "b", "a")[group_id],
                           levels = c("f", "unused", "e", "d", "c", "b", "a")),
    double = group_id / 10,
    date = as.Date("2020-01-01") + group_id * 30
  )
  for (method in c("balance", "greedy")) {
    reference <- stratified_group_folds(strata_id, group_id, k = 3, method = method)
    for (name in names(strata_forms)) {
      expect_identical(stratified_group_folds(strata_forms[[name]], group_id, 3, method),
                       reference, info = paste(method, name))
    }
    for (name in names(group_forms)) {
      expect_identical(stratified_group_folds(strata_id, group_forms[[name]], 3, method),
                       reference, info = paste(method, name))
    }
  }
})

test_that("character labels sort by bytes, whatever the locale", {
  ids <- quorvel:::dense_ids(c("b", "B", "a", "A", "b"))
  expect_identical(ids$labels, c("A", "B", "a", "b"))
  expect_identical(ids$id, c(4L, 2L, 3L, 1L, 4L))
})

test_that("a logical stratum and a single stratum are valid", {
  folds <- stratified_group_folds(c(TRUE, FALSE, TRUE, FALSE), c(1, 1, 2, 2), k = 2)
  expect_setequal(folds, 1:2)
  expect_identical(stratified_group_folds(rep("x", 6), 1:6, k = 3), rep(1:3, 2))
})

test_that("whole-number labels are counted and others hashed to the same ids", {
  values <- list(c(5L, -3L, 5L, 0L), c(3, -0, 0, 3), c(2.5, 1, 2.5),
                 c(1e10, 1, 1e10), c(-.Machine$integer.max, .Machine$integer.max, 0L),
                 c(TRUE, FALSE, TRUE))
  for (x in values) {
    labels <- sort(unique(x), method = "radix")
    ids <- quorvel:::dense_ids(x)
    expect_identical(ids$id, match(x, labels), info = deparse(x))
    expect_equal(ids$labels, labels, info = deparse(x))
  }
})

test_that("counting finds the smallest and largest label wherever they stand", {
  # The scan keeps several running extremes: every length up to a few of
  # them, with the extremes at every position, including the last.
  for (n in 1:9) {
    for (at in seq_len(n)) {
      x <- rep(50L, n)
      x[at] <- 7L
      x[n + 1L - at] <- 90L
      for (y in list(x, as.double(x))) {
        ids <- quorvel:::dense_ids(y)
        labels <- sort(unique(y))
        expect_identical(ids$id, match(y, labels), info = paste(n, at))
        expect_equal(ids$labels, labels, info = paste(n, at))
      }
    }
  }
})
