test_that("group runs go to the fold with the least overlap, ties by excess", {
  check_assignment_cases(rss_folds, list(
    list(strata = c(0, 1, 0, 1), group = c(1, 1, 2, 2), k = 2, folds = c(0, 0, 1, 1)),
    list(strata = c(0, 0, 1, 2), group = c(5, 5, 6, 7), k = 2, folds = c(0, 0, 1, 1)),
    list(strata = c(0, 0, 1, 2), group = c(5, 5, 6, 7), k = 3, folds = c(0, 0, 1, 2)),
    list(strata = c(0, 1, 1, 0, 1, 0), group = c(-3, -3, 0, 4, 4, 9), k = 2,
         folds = c(0, 0, 1, 1, 1, 0)),
    list(strata = c(0, 0, 1, 0, 1, 1, 0), group = c(1, 1, 2, 3, 3, 4, 5), k = 2,
         folds = c(0, 0, 0, 1, 1, 0, 1)),
    list(strata = c(0, 0, 0, 0, 1, 1), group = 1:6, k = 2, folds = c(0, 1, 0, 1, 0, 1)),
    list(strata = rep(0:2, each = 3), group = 1:9, k = 3, folds = rep(0:2, 3)),
    list(strata = c(0, 1, 2, 0), group = c(1, 1, 2, 2), k = 5, folds = c(0, 0, 1, 1)),
    list(strata = c(0, 1, 0, 1, 1), group = c(1, 2, 3, 4, 5), k = 1, folds = rep(0, 5)),
    list(strata = c(2, 0, 1, 1), group = c(7, 7, 7, 7), k = 4, folds = rep(0, 4))
  ))
})

test_that("status codes are found in validation order", {
  check_assignment_cases(rss_folds, list(
    # the group order is tested before the stratum sign at one observation
    list(strata = c(0, -1), group = c(2, 1), k = 2, error = status_message[["31"]]),
    # observation 0 has no group test, and the pass stops at the first failure
    list(strata = c(-1, 0), group = c(2, 1), k = 2, error = status_message[["11"]]),
    list(strata = c(0, 2), group = c(1, 2), k = 2, error = status_message[["21"]]),
    list(strata = c(1, 1), group = c(0, 0), k = 2, error = status_message[["21"]]),
    list(strata = c(0, 0, 0), group = c(3, 3, 1), k = 2, error = status_message[["31"]]),
    list(strata = integer(), group = integer(), k = 0, error = status_message[["21"]]),
    list(strata = integer(), group = integer(), k = 3, error = status_message[["21"]]),
    # 31 and 11 come before the size check of K; 21 comes after it
    list(strata = c(0, -1), group = c(2, 1), k = -1, error = status_message[["31"]]),
    list(strata = c(-1, 0), group = c(1, 1), k = -1, error = status_message[["11"]]),
    list(strata = c(0, 2), group = c(1, 2), k = -1, error = size_error,
         class = "std::logic_error"),
    # 21 comes before the column access that K = 0 fails on
    list(strata = c(0, 2), group = c(1, 2), k = 0, error = status_message[["21"]])
  ))
})

test_that("K of 0 or below ends in Armadillo's own errors", {
  check_assignment_cases(rss_folds, list(
    list(strata = c(0, 1), group = c(1, 2), k = 0, error = col_error,
         class = "std::out_of_range"),
    list(strata = c(0, 1), group = c(1, 2), k = -1, error = size_error,
         class = "std::logic_error"),
    # with a single stratum the matrix passes its own check, the allocation not
    list(strata = c(0, 0), group = c(1, 2), k = -5, error = acquire_error,
         class = "std::logic_error"),
    list(strata = integer(), group = integer(), k = -1, error = acquire_error,
         class = "std::logic_error"),
    # NA arrives as the most negative int
    list(strata = c(0, 0), group = c(1, 2), k = NA, error = acquire_error,
         class = "std::logic_error"),
    list(strata = c(0, 1), group = c(1, 2), k = NA_integer_, error = size_error,
         class = "std::logic_error")
  ))
})

test_that("arguments are converted in order with Rcpp's rules", {
  expect_identical(rss_folds(c(0, 1, 1.9), c(1, 2, 3), 2.9),
                   rss_folds(c(0L, 1L, 1L), 1:3, 2L))
  expect_cpp_error(rss_folds(letters[1:2], 1:2, 2), not_compatible("character"),
                   "Rcpp::not_compatible")
  expect_cpp_error(rss_folds(NULL, 1:2, 2), not_compatible("NULL"),
                   "Rcpp::not_compatible")
  expect_cpp_error(rss_folds(0:1, list(1, 2), 2), not_compatible("list"),
                   "Rcpp::not_compatible")
  expect_cpp_error(rss_folds(0:1, 1:2, c(2, 3)), "Expecting a single value: [extent=2].",
                   "Rcpp::not_compatible")
  expect_cpp_error(rss_folds(0:1, 1:2, integer()), "Expecting a single value: [extent=0].",
                   "Rcpp::not_compatible")
  # the first argument that fails decides the error
  expect_cpp_error(rss_folds(letters[1:2], "x", c(2, 3)), not_compatible("character"),
                   "Rcpp::not_compatible")
  expect_cpp_error(rss_folds(0:1, "x", c(2, 3)), not_compatible("character"),
                   "Rcpp::not_compatible")
  expect_cpp_error(rss_folds(0:1, 1:2, "2"), not_compatible("character"),
                   "Rcpp::not_compatible")
  # a factor passes as its codes, which start at 1
  expect_cpp_error(rss_folds(factor(c("a", "b")), 1:2, 2), status_message[["21"]])
  expect_identical(rss_folds(c(TRUE, FALSE), c(1, 1), 2L), c(0L, 0L))
})

test_that("the result is a plain integer vector; a longer group is cut to strata", {
  out <- rss_folds(c(a = 0L, b = 1L), structure(1:2, class = "foo"), 2L)
  expect_identical(out, c(0L, 1L))
  expect_null(attributes(out))
  expect_identical(rss_folds(c(0, 1), c(1, 2, 0, -9), 2), c(0L, 1L))
})

test_that("inputs that would be read out of bounds end in a clear error", {
  expect_cpp_error(rss_folds(c(0, 1, 0), c(1, 2), 2),
                   "group must have at least as many elements as strata (3), not 2")
  expect_cpp_error(rss_folds(c(0L, 2147483647L), c(1, 2), 2), status_message[["13"]])
  # the stratum id limit is tested after the group order, like the sign
  expect_cpp_error(rss_folds(c(2147483647L, 0L), c(2, 1), 2), status_message[["13"]])
  expect_cpp_error(rss_folds(c(0L, 2147483647L), c(2, 1), 2), status_message[["31"]])
})

test_that("strata longer than 2^31 - 1 elements are refused before any work", {
  skip_if_not(identical(Sys.getenv("QUORVEL_LARGE_TESTS"), "true"),
              "set QUORVEL_LARGE_TESTS=true to allocate 8 GB")
  big <- integer(2^31)
  expect_cpp_error(rss_folds(big, big, 2), "strata must have at most 2147483647 elements")
})

test_that("routines are registered with their argument counts only", {
  info <- getDLLRegisteredRoutines("quorvel")
  expect_length(info$.C, 0)
  expect_length(info$.Fortran, 0)
  expect_length(info$.External, 0)
  expect_true("_quorvel_stratified_group_cv_RSS_interface" %in% names(info$.Call))
  err <- caught(.Call("_quorvel_stratified_group_cv_RSS_interface", 0L, 0L,
                      PACKAGE = "quorvel"))
  expect_match(conditionMessage(err), "Incorrect number of arguments \\(2\\), expecting 3")
  expect_error(getNativeSymbolInfo("stratified_group_cv_RSS", "quorvel"))
})
