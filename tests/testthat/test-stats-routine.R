test_that("each group run gets its rss, size, overlap and smallest key", {
  s <- rss_stats(c(0, 1, 0, 1, 1, 0), c(1, 1, 2, 2, 2, 7), c(9, 3, 4, 8, 1, 5), 2)
  expect_null(s$result)
  expect_identical(s$rss, c(0.5, 0.5, 0.5, 0.5, 0.5, 2.5))
  expect_identical(s$neg_size, c(-2, -2, -3, -3, -3, -1))
  expect_identical(s$neg_dot, c(-3, -3, -4.5, -4.5, -4.5, -1.5))
  expect_identical(s$min_key, c(3, 3, 1, 1, 1, 5))

  one <- rss_stats(0L, 0L, 42L, 2L)
  expect_identical(unlist(one[-1]), c(rss = 0.25, neg_size = -1, neg_dot = -0.5,
                                      min_key = 42))

  # a single run holds all counts: K = 1 and K = -1 (not validated)
  for (case in list(list(k = 1, rss = 0, dot = -8), list(k = -1, rss = 32, dot = 8))) {
    s <- rss_stats(c(0, 1, 1, 0), rep(3, 4), c(4, -2, 6, 0), case$k)
    expect_identical(s$rss, rep(case$rss, 4))
    expect_identical(s$neg_size, rep(-4, 4))
    expect_identical(s$neg_dot, rep(case$dot, 4))
    expect_identical(s$min_key, rep(-2, 4))
  }
})

test_that("K = 0 gives the IEEE values of infinite expected counts", {
  s <- rss_stats(c(0, 1, 0, 0), c(1, 1, 2, 2), c(1, 2, 3, 4), 0)
  expect_identical(s$rss, rep(Inf, 4))
  expect_identical(s$neg_dot[1:2], c(-Inf, -Inf))  # the run holds every stratum
  expect_true(all(is.nan(s$neg_dot[3:4])))         # 0 * Inf for stratum 1
})

test_that("sums run in increasing stratum order, rounding every step", {
  # expected counts 1/3 and 2/3 are inexact, so the order of operations shows
  strata <- c(0, 1, 1, 2, 2, 2)
  s <- rss_stats(strata, c(1, 1, 2, 2, 2, 3), 1:6, 3)
  e <- tabulate(strata + 1) / 3
  runs <- list(c(1, 1, 0), c(0, 1, 2), c(0, 0, 1))
  q <- vapply(runs, function(r) {
    acc <- 0
    for (i in seq_along(r)) acc <- acc + (r[i] - e[i]) * (r[i] - e[i])
    acc
  }, 0)
  d <- vapply(runs, function(r) {
    acc <- 0
    for (i in seq_along(r)) acc <- acc + r[i] * e[i]
    acc
  }, 0)
  expect_identical(s$rss, q[c(1, 1, 2, 2, 2, 3)])
  expect_identical(s$neg_dot, -d[c(1, 1, 2, 2, 2, 3)])
})

test_that("missing values and extreme ids follow the integer rules", {
  s <- rss_stats(c(0, 0, 0), c(NA, 5, 5), c(NA, 2, 1), 2)
  expect_identical(s$min_key, c(-2^31, 1, 1))  # NA is the smallest int
  expect_identical(s$neg_size, c(-1, -2, -2))
})

test_that("status codes keep the outputs untouched, in validation order", {
  cases <- list(
    list(strata = c(0, -1), group = c(5, 4), code = "31"),
    list(strata = c(-1, 0), group = c(5, 4), code = "11"),
    list(strata = c(NA, 0), group = c(1, 1), code = "11"),
    list(strata = c(0, 2), group = c(1, 2), code = "21"),
    list(strata = 1L, group = 1L, code = "21"),
    list(strata = integer(), group = integer(), code = "21"),
    list(strata = c(0L, 2147483647L), group = c(1, 1), code = "13")
  )
  for (case in cases) {
    n <- length(case$strata)
    outs <- replicate(4, rep(-7, n), simplify = FALSE)
    for (k in c(2, 0, -1)) {
      expect_cpp_error(
        call_routine("set_RSS_stats", case$strata, case$group, seq_len(n), k,
                     outs[[1]], outs[[2]], outs[[3]], outs[[4]]),
        status_message[[case$code]])
    }
    for (out in outs) expect_identical(out, rep(-7, n))
  }
})

test_that("results land in place, visible through every binding", {
  rss <- c(1, 1, 1)
  alias <- rss
  neg_size <- numeric(3); neg_dot <- numeric(3); min_key <- numeric(3)
  call_routine("set_RSS_stats", c(0L, 1L, 0L), c(1L, 1L, 2L), 3:1, 1L,
               rss, neg_size, neg_dot, min_key)
  expect_identical(alias, c(1, 1, 2))
  expect_identical(rss, c(1, 1, 2))
  expect_identical(neg_size, c(-2, -2, -1))
  expect_identical(min_key, c(2, 2, 1))

  # an output of another type is converted; the caller's object keeps its values
  int_rss <- c(5L, 5L, 5L)
  expect_null(call_routine("set_RSS_stats", c(0L, 1L, 0L), c(1L, 1L, 2L), 3:1, 1L,
                           int_rss, neg_size, neg_dot, min_key))
  expect_identical(int_rss, c(5L, 5L, 5L))
})

test_that("arguments convert in order: inputs, K, then outputs last to first", {
  x <- c(0, 1); g <- c(1, 2); o <- c(1, 2); d <- numeric(2)
  stats_call <- function(...) call_routine("set_RSS_stats", ...)
  expect_cpp_error(stats_call("a", g, o, 2, d, d, d, d), not_compatible("character"),
                   "Rcpp::not_compatible")
  expect_cpp_error(stats_call(x, g, "a", 2, "r", d, d, d), not_compatible("character"),
                   "Rcpp::not_compatible")
  expect_cpp_error(stats_call(x, g, o, c(2, 3), "r", d, d, d),
                   "Expecting a single value: [extent=2].", "Rcpp::not_compatible")
  expect_cpp_error(stats_call(x, g, o, 2, "r", d, d, list()),
                   "Not compatible with requested type: [type=list; target=double].",
                   "Rcpp::not_compatible")
  expect_cpp_error(stats_call(x, g, o, 2, "r", d, d, "m"),
                   "Not compatible with requested type: [type=character; target=double].",
                   "Rcpp::not_compatible")
  expect_cpp_error(stats_call(x, g, o, 2, NULL, d, d, d),
                   "Not compatible with requested type: [type=NULL; target=double].",
                   "Rcpp::not_compatible")
})

test_that("arrays shorter than strata are refused before anything is written", {
  d <- numeric(3); short <- c(-7, -7)
  stats_call <- function(...) call_routine("set_RSS_stats", ...)
  expect_cpp_error(stats_call(c(0, 0, 0), 1:2, 1:3, 2, d, d, d, d),
                   "group must have at least as many elements as strata (3), not 2")
  expect_cpp_error(stats_call(c(0, 0, 0), 1:3, 1:2, 2, d, d, d, d),
                   "order_key must have at least as many elements as strata (3), not 2")
  expect_cpp_error(stats_call(c(0, 0, 0), 1:3, 1:3, 2, d, d, d, short),
                   "min_key must have at least as many elements as strata (3), not 2")
  expect_identical(d, numeric(3))
  expect_identical(short, c(-7, -7))
})
