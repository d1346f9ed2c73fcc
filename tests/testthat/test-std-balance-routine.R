test_that("groups go to the fold that best balances stratum shares", {
  check_assignment_cases(velkora_folds, list(
    list(strata = c(0, 1, 0, 1), group = c(1, 0, 1, 0), k = 2, folds = c(1, 0, 1, 0)),
    list(strata = c(2, 1, 1, 2, 0, 2), group = c(0, 0, 0, 1, 1, 2), k = 2,
         folds = c(0, 0, 0, 1, 1, 1)),
    list(strata = c(2, 1, 1, 2, 0, 2), group = c(2, 2, 2, 1, 1, 0), k = 2,
         folds = c(0, 0, 0, 1, 1, 0)),
    list(strata = c(0, 0, 0, 0, 1, 1), group = 0:5, k = 2, folds = c(0, 1, 0, 1, 0, 1)),
    list(strata = rep(0:2, each = 3), group = 0:8, k = 3, folds = rep(0:2, 3)),
    list(strata = c(0, 0), group = c(0, 1), k = 3, folds = c(0, 1)),
    list(strata = c(1, 0, 1), group = c(2, 0, 1), k = 1, folds = c(0, 0, 0))
  ))
})

test_that("scores are exact to the last bit", {
  # equal in exact arithmetic, the later columns can round one unit lower
  for (k in 2:8) {
    expect_identical(velkora_folds(0L, 0L, k), if (k %in% c(5, 7)) 4L else 0L,
                     info = paste("K =", k))
  }
  expect_identical(velkora_folds(c(0, 0, 0), 0:2, 8), c(0L, 1L, 6L))
  expect_identical(velkora_folds(c(0, 0, 0), 0:2, 3), c(0L, 1L, 2L))
})

test_that("random inputs match a plain-R reference operation by operation", {
  set.seed(20261215)
  for (i in 1:60) {
    n_strata <- sample(1:4, 1)
    n <- sample(n_strata:30, 1)
    x <- random_dense_input(n, n_strata, sample(1:n, 1))
    k <- sample(1:9, 1)
    expect_identical(velkora_folds(x$strata, x$group, k),
                     reference_std_balance(x$strata, x$group, k),
                     info = paste(deparse(c(x, k = k)), collapse = ""))
  }
})

test_that("status codes are found in validation and completeness order", {
  check_assignment_cases(velkora_folds, list(
    # the stratum sign is tested before the group sign at one observation
    list(strata = c(1, -1), group = c(0, -1), k = 2, error = status_message[["11"]]),
    list(strata = c(1, 0), group = c(0, -1), k = 2, error = status_message[["12"]]),
    list(strata = c(0, 0, 0), group = c(-5, -5, 7), k = 2, error = status_message[["12"]]),
    list(strata = c(0, 1, 0), group = c(0, 1, 3), k = 2, error = status_message[["22"]]),
    list(strata = c(0, 2), group = c(0, 1), k = 2, error = status_message[["21"]]),
    # groups are tested before strata
    list(strata = c(0, 2), group = c(0, 2), k = 2, error = status_message[["22"]]),
    list(strata = c(0, 0, 0), group = c(3, 3, 1), k = 2, error = status_message[["22"]]),
    list(strata = integer(), group = integer(), k = 0, error = status_message[["22"]]),
    list(strata = integer(), group = integer(), k = 4, error = status_message[["22"]]),
    # 11 and 12 come before the size check of K; 22 and 21 after it
    list(strata = c(-1, 0), group = c(0, 0), k = -1, error = status_message[["11"]]),
    list(strata = c(0, 0), group = c(0, -1), k = -1, error = status_message[["12"]]),
    list(strata = c(0, 2), group = c(0, 2), k = -1, error = size_error,
         class = "std::logic_error"),
    list(strata = c(0, 2), group = c(0, 2), k = 0, error = status_message[["22"]]),
    list(strata = c(0, 1), group = c(0, 0), k = -1, error = size_error,
         class = "std::logic_error"),
    list(strata = c(0, 0), group = c(0, 1), k = -1, error = acquire_error,
         class = "std::logic_error"),
    list(strata = integer(), group = integer(), k = -3, error = acquire_error,
         class = "std::logic_error"),
    list(strata = c(0, 1), group = c(0, 0), k = 0, error = col_error,
         class = "std::out_of_range"),
    list(strata = c(0, 1), group = c(0, 0), k = NA, error = size_error,
         class = "std::logic_error")
  ))
})

test_that("out-of-range inputs end in a clear error, arguments convert in order", {
  expect_cpp_error(velkora_folds(c(0, 0), 0L, 2), 
                   "group must have at least as many elements as strata (2), not 1")
  expect_cpp_error(velkora_folds(c(0L, 2147483647L), c(0, 0), 2), status_message[["13"]])
  expect_cpp_error(velkora_folds(c(0, 0), c(0L, 2147483647L), 2), status_message[["14"]])
  expect_cpp_error(velkora_folds(c(0L, -1L), c(0L, 2147483647L), 2), status_message[["11"]])
  expect_cpp_error(velkora_folds("a", 0L, c(1, 2)), not_compatible("character"),
                   "Rcpp::not_compatible")
  expect_cpp_error(velkora_folds(0L, "a", c(1, 2)), not_compatible("character"),
                   "Rcpp::not_compatible")
})
