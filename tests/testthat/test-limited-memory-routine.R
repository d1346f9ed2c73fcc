test_that("sorted runs are placed by the std-balance rule", {
  check_assignment_cases(limited_memory_folds, list(
    list(strata = c(2, 1, 1, 2, 0, 2), group = c(0, 0, 0, 1, 1, 2), k = 2,
         folds = c(0, 0, 0, 1, 1, 1)),
    # negative and sparse ids, and gaps that the dense routine refuses
    list(strata = c(2, 1, 1, 2, 0, 2), group = c(-3, -3, -3, 4, 4, 9), k = 2,
         folds = c(0, 0, 0, 1, 1, 1)),
    list(strata = c(0, 0), group = c(-5, 7), k = 2, folds = c(0, 1)),
    list(strata = c(0, 1, 0), group = c(0, 0, 2), k = 2, folds = c(0, 0, 1)),
    list(strata = c(0, 0, 0), group = c(-5, -5, 7), k = 2, folds = c(0, 0, 1)),
    list(strata = c(0, 0, 0, 0, 1, 1), group = 0:5, k = 2, folds = c(0, 1, 0, 1, 0, 1)),
    list(strata = rep(0:2, each = 3), group = 0:8, k = 3, folds = rep(0:2, 3)),
    list(strata = c(0, 0), group = c(0, 1), k = 3, folds = c(0, 1)),
    list(strata = c(1, 0, 1), group = c(4, 5, 6), k = 1, folds = c(0, 0, 0)),
    list(strata = c(0, 0, 0), group = 0:2, k = 8, folds = c(0, 1, 6))
  ))
  for (k in 2:8) {
    expect_identical(limited_memory_folds(0L, 0L, k), if (k %in% c(5, 7)) 4L else 0L)
  }
})

test_that("status codes and K errors follow the validation order", {
  check_assignment_cases(limited_memory_folds, list(
    list(strata = c(0, -1), group = c(2, 1), k = 2, error = status_message[["31"]]),
    list(strata = c(-1, 0), group = c(2, 1), k = 2, error = status_message[["11"]]),
    list(strata = c(0, 2), group = c(1, 2), k = 2, error = status_message[["21"]]),
    list(strata = c(0, 2), group = c(1, 2), k = 0, error = status_message[["21"]]),
    list(strata = integer(), group = integer(), k = 0, error = status_message[["21"]]),
    list(strata = c(0, 0, 0), group = c(3, 3, 1), k = 2, error = status_message[["31"]]),
    # the fold size vector is the first object sized by K, whatever S is
    list(strata = c(0, 1), group = c(1, 2), k = -1, error = acquire_error,
         class = "std::logic_error"),
    list(strata = c(0, 2), group = c(1, 2), k = -1, error = acquire_error,
         class = "std::logic_error"),
    list(strata = integer(), group = integer(), k = -1, error = acquire_error,
         class = "std::logic_error"),
    list(strata = c(0, 1), group = c(1, 2), k = NA, error = acquire_error,
         class = "std::logic_error"),
    list(strata = c(0, -1), group = c(2, 1), k = -1, error = status_message[["31"]]),
    list(strata = c(0, 1), group = c(1, 2), k = 0, error = col_error,
         class = "std::out_of_range"),
    list(strata = c(0L, 2147483647L), group = c(1, 2), k = 2,
         error = status_message[["13"]]),
    list(strata = c(0, 1, 1), group = c(1, 2), k = 2,
         error = "group must have at least as many elements as strata (3), not 2")
  ))
})

test_that("arguments convert last to first", {
  lm_call <- limited_memory_folds
  expect_cpp_error(lm_call("a", 1:2, c(2, 3)), "Expecting a single value: [extent=2].",
                   "Rcpp::not_compatible")
  expect_cpp_error(lm_call("a", "b", 2), not_compatible("character"),
                   "Rcpp::not_compatible")
  expect_cpp_error(lm_call(list(0), 1L, 2), not_compatible("list"),
                   "Rcpp::not_compatible")
  expect_cpp_error(rss_folds("a", 1:2, c(2, 3)), not_compatible("character"),
                   "Rcpp::not_compatible")
})

test_that("sorted dense input gives the same folds as the dense routine", {
  set.seed(42)
  for (i in 1:300) {
    n_strata <- sample(c(1:4, 8, 20), 1)
    n_groups <- sample(1:60, 1)
    n <- n_groups + n_strata + sample(0:80, 1)
    # single-observation groups and few strata make many near-ties
    strata <- c(seq_len(n_strata) - 1L, sample.int(n_strata, n - n_strata, TRUE) - 1L)
    strata <- strata[sample.int(n)]
    group <- sort(c(seq_len(n_groups) - 1L,
                    sample.int(n_groups, n - n_groups, TRUE) - 1L))
    k <- sample(1:12, 1)
    expect_identical(limited_memory_folds(strata, group, k),
                     velkora_folds(strata, group, k),
                     info = paste(deparse(list(strata, group, k)), collapse = ""))
  }
})
