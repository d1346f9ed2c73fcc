# Bad arguments end in errors that name the argument.
folds_error <- function(...) {
  tryCatch({ stratified_group_folds(...); NULL }, error = identity)
}

test_that("bad arguments of stratified_group_folds() name the argument", {
  s <- c(0, 1, 0, 1)
  g <- c(1, 1, 2, 3)
  cases <- list(
    list(args = list(NULL, g), pattern = "`strata` must be an atomic vector or a factor, not NULL"),
    # a list is several stratification variables: here four of one value each
    list(args = list(list(1, 2, 3, 4), g), pattern = "`strata` variables must have the length of `group` (4), not 1"),
    list(args = list(list(a = s, b = list(1, 2, 3, 4)), g), pattern = "`strata` variable `b` must be an atomic vector or a factor, not a list"),
    list(args = list(data.frame(a = s, b = c(1, NA, 1, 1)), g), pattern = "`strata` variable `b` must not contain missing values; element 2 is missing"),
    list(args = list(list(a = s, b = 1:3), g), pattern = "`strata` variables must have one length: `a` has 4 values, `b` 3"),
    list(args = list(as.POSIXlt(Sys.time() + 1:4), g), pattern = "`strata` must be an atomic vector or a factor, not a list"),
    list(args = list(data.frame(), g), pattern = "`strata` must hold at least one stratification variable"),
    list(args = list(matrix(c(0, 2, 1, 1), 4), g), pattern = "`strata` as a matrix must hold labels: TRUE/FALSE or 0/1"),
    list(args = list(matrix(c(TRUE, NA, FALSE, TRUE), 4), g), pattern = "`strata` must not contain missing values; row 2 of column 1 is missing"),
    list(args = list(data.frame(a = 1:4), g, breaks = 1e8), pattern = "`breaks` must be at most 4, not 1e+08: there are 4 observations"),
    list(args = list(data.frame(a = 1:4), g, breaks = 1), pattern = "`breaks` must be a whole number of at least 2, not `1`"),
    list(args = list(s, g, breaks = "x"), pattern = "`breaks` must be a whole number of at least 2, not `\"x\"`"),
    list(args = list(s, data.frame(g)), pattern = "`group` must be an atomic vector or a factor, not a data frame"),
    list(args = list(s, matrix(g, 2)), pattern = "`group` must be an atomic vector or a factor, not a matrix"),
    list(args = list(c(0, NA, 0, 1), g), pattern = "`strata` must not contain missing values; element 2 is missing"),
    list(args = list(s, c(1, 1, 2, NaN)), pattern = "`group` must not contain missing values; element 4 is missing"),
    list(args = list(s, factor(c("a", NA, "b", "b"))), pattern = "`group` must not contain missing values; element 2"),
    list(args = list(s, g[-1]), pattern = "`strata` and `group` must have the same length, not 4 and 3"),
    list(args = list(integer(), integer()), pattern = "at least one observation"),
    list(args = list(s, g, k = 1), pattern = "`k` must be a whole number of at least 2, not `1`"),
    list(args = list(s, g, k = 2.5), pattern = "`k` must be a whole number of at least 2, not `2.5`"),
    list(args = list(s, g, k = NA), pattern = "`k` must be a whole number"),
    list(args = list(s, g, k = "3"), pattern = "`k` must be a whole number"),
    list(args = list(s, g, k = c(2, 3)), pattern = "`k` must be a whole number of at least 2, not a double vector of length 2"),
    list(args = list(s, g, k = Inf), pattern = "`k` must be a whole number"),
    list(args = list(s, g, k = 2^31), pattern = "`k` must be a whole number of at most 2147483647; 2147483648 is too large"),
    list(args = list(s, g, method = "fast"), pattern = "`method` must be one of \"balance\" or \"greedy\", not `\"fast\"`"),
    list(args = list(s, g, method = c("greedy", "balance")), pattern = "`method` must be one of"),
    list(args = list(s, g, method = NA_character_), pattern = "`method` must be one of"),
    list(args = list(s, g, shuffle = NA), pattern = "`shuffle` must be TRUE or FALSE, not `NA`"),
    list(args = list(s, g, shuffle = "yes"), pattern = "`shuffle` must be TRUE or FALSE"),
    list(args = list(s, g, shuffle = 1:2), pattern = "`shuffle` must be TRUE or FALSE, not an integer vector of length 2"),
    list(args = list(s, g, size_tolerance = 0), pattern = "`size_tolerance` must be a number from 0.01 to Inf, not `0`"),
    list(args = list(s, g, size_tolerance = 0.005), pattern = "`size_tolerance` must be a number from 0.01 to Inf"),
    list(args = list(s, g, size_tolerance = NA_real_), pattern = "`size_tolerance` must be a number from 0.01 to Inf, not `NA_real_`"),
    list(args = list(s, g, size_tolerance = "1"), pattern = "`size_tolerance` must be a number from 0.01 to Inf"),
    list(args = list(s, g, size_tolerance = c(0.1, 1)), pattern = "`size_tolerance` must be a number from 0.01 to Inf, not a double vector of length 2")
  )
  for (case in cases) {
    err <- do.call(folds_error, case$args)
    label <- paste(deparse(case$args), collapse = "")
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case$pattern, fixed = TRUE, info = label)
    expect_identical(err$call[[1]], quote(stratified_group_folds), info = label)
  }
})

test_that("as many folds as groups: each group a fold of its own; more are refused", {
  expect_silent(folds <- stratified_group_folds(c(0, 1, 1), c("b", "b", "a"), k = 2))
  expect_identical(folds, c(2L, 2L, 1L))
  expect_silent(folds <- stratified_group_folds(1:3, c(9, 7, 8), k = 3))
  expect_identical(folds, c(3L, 1L, 2L))
  set.seed(4)
  folds <- suppressWarnings(stratified_group_folds(1:6, 1:6, k = 6, shuffle = TRUE))
  set.seed(4)
  expect_identical(folds, order(sample.int(6)))
})

test_that("bad arguments of fold_balance() and fold_indices() name the argument", {
  cases <- list(
    list(quote(fold_balance(c(1, 2, NA), 1:3)), "`folds` must not contain missing values; element 3"),
    list(quote(fold_balance(c(1, 0, 2), 1:3)), "`folds` must hold whole numbers from 1; element 2 is 0"),
    list(quote(fold_balance(c(1, 1.5), 1:2)), "`folds` must hold whole numbers from 1; element 2 is 1.5"),
    list(quote(fold_balance(c("1", "2"), 1:2)), "`folds` must be a vector of fold ids"),
    list(quote(fold_balance(integer(), integer())), "`folds` must be a vector of fold ids"),
    list(quote(fold_balance(1:3, 1:2)), "`strata` must have the same length as `folds` (3), not 2"),
    list(quote(fold_balance(1:2, list(1, 2))), "`strata` must be an atomic vector or a factor"),
    list(quote(fold_balance(1:2, 1:2, c("a", NA))), "`group` must not contain missing values"),
    list(quote(fold_balance(1:2, 1:2, 1)), "`group` must have the same length as `folds` (2), not 1"),
    list(quote(fold_indices(c(2, -1))), "`folds` must hold whole numbers from 1; element 2 is -1"),
    list(quote(fold_indices(1:3, held_out = c(TRUE, FALSE))), "`held_out` must be TRUE or FALSE")
  )
  for (case in cases) {
    err <- tryCatch({ eval(case[[1]]); NULL }, error = identity)
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})

test_that("a counts column used by name must be the only one of its name", {
  counts <- data.frame(id = c(1, 2, 3), s = c(0, 1, 0), n = c(2, 2, 2), s = c(1, 1, 1),
                       check.names = FALSE)
  expect_error(stratified_group_folds_counts(counts, "id", "s", "n", k = 2),
               class = "quorvel_error", regexp = "`strata` = \"s\" names 2 columns of `counts`")
  names(counts)[4] <- "n"
  expect_error(stratified_group_folds_counts(counts, id, s, n, k = 2),
               class = "quorvel_error", regexp = "`n` = \"n\" names 2 columns")
  names(counts)[4] <- "other"
  expect_silent(stratified_group_folds_counts(counts, "id", "s", "n", k = 2))
})
