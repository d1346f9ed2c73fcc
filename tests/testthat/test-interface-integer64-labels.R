# 64-bit integer labels (bit64's integer64, as bigint columns arrive from
# databases) are ordered by value, not by their bit patterns as doubles.
test_that("integer64 labels give the folds of their ranks", {
  skip_if_not_installed("bit64")
  rank <- c(3L, 1L, 4L, 1L, 5L, 2L, 6L, 2L, 3L, 6L)
  strata <- c(1L, 2L, 1L, 1L, 2L, 2L, 1L, 1L, 2L, 2L)
  # negative values (-1 is a NaN as a double), and values beyond 2^53 that
  # one double cannot tell apart
  values <- bit64::as.integer64(c("-9000000000000000000", "-1", "0",
                                  "1152921504606846977", "1152921504606846978",
                                  "9000000000000000000"))
  group <- values[rank]
  ids <- quorvel:::dense_ids(group)
  expect_identical(ids$id, rank)
  expect_identical(as.character(ids$labels), as.character(values))
  for (method in c("balance", "greedy")) {
    expect_identical(stratified_group_folds(strata, group, k = 3, method = method),
                     stratified_group_folds(strata, rank, k = 3, method = method),
                     info = method)
  }
})
