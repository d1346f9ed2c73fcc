# Groups and strata from data frame columns: combined group columns, strata
# columns as variables of their own, binned numbers.
skip_if_not_installed("rsample")

test_that("several group columns combine into one group per combination of values", {
  data <- data.frame(a = c("x", "x", "y", "y", "x"), b = c(1, 2, 1, 2, 1))
  ids <- quorvel:::group_ids(data, c("a", "b"), quote(f()))
  expect_identical(ids, c(1L, 2L, 3L, 4L, 1L))
  expect_identical(quorvel:::group_ids(data, "a", quote(f())), c(1L, 1L, 2L, 2L, 1L))
})

test_that("a numeric stratum with many values is binned at its quantiles, with a message", {
  data <- data.frame(y = c(10, 1, 2, 3, 4, 5, 6, 7), few = c(1, 2, 3, 4, 5, 1, 2, 3))
  expect_message(ids <- quorvel:::strata_ids(data, "y", 2L, quote(f())),
                 "Stratifying by `y` in 2 bins at its quantiles: it is numeric with 8 distinct values")
  expect_identical(ids, list(y = c(2L, 1L, 1L, 1L, 1L, 2L, 2L, 2L)))
  # five distinct values or fewer stay as they are, as in rsample
  expect_silent(ids <- quorvel:::strata_ids(data, "few", 2L, quote(f())))
  expect_identical(ids, list(few = c(1L, 2L, 3L, 4L, 5L, 1L, 2L, 3L)))
})

test_that("bad columns are named in the error", {
  data <- data.frame(id = c(1, 1, 2), s = c("a", NA, "b"))
  data$m <- matrix(1:6, 3)
  cases <- list(
    list(call = quote(stratified_group_vfold_cv(data, id, v = 2, strata = s)),
         pattern = "`strata` column `s` must not contain missing values; row 2 is missing"),
    list(call = quote(stratified_group_vfold_cv(data, id, v = 2, strata = m)),
         pattern = "`strata` column `m` must be an atomic vector or a factor, not a matrix"),
    list(call = quote(stratified_group_vfold_cv(data, nope, v = 2, strata = s)),
         pattern = "`group` must select columns of `data`"),
    list(call = quote(stratified_group_vfold_cv(data, id, v = 2, strata = c())),
         pattern = "`strata` must select at least one column of `data`"),
    list(call = quote(stratified_group_vfold_cv(data, id, v = 2, strata = starts_with("zz"))),
         pattern = "`strata` must select at least one column of `data`")
  )
  for (case in cases) {
    err <- error_of(eval(case$call))
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case$pattern, fixed = TRUE,
                 info = deparse(case$call))
  }
})
