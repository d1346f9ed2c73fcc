# Method "balance" runs on the dense strata x groups table while it is small
# and on rows sorted by placement rank otherwise; both give the same folds.
with_dense_limit <- function(limit, expr) {
  old <- options(quorvel.dense_table_bytes = limit)
  on.exit(options(old))
  expr
}

test_that("the dense table is used up to the byte limit", {
  expect_true(quorvel:::use_dense_table(3, 1000, limit = 24000))
  expect_false(quorvel:::use_dense_table(3, 1001, limit = 24000))
  expect_false(quorvel:::use_dense_table(2, 5, limit = 0))
  # no integer overflow with many strata and groups
  expect_false(quorvel:::use_dense_table(1e5, 1e5, limit = 2^36))
  expect_true(quorvel:::use_dense_table(10, 10))
})

test_that("the dense and the limited-memory path give identical folds", {
  colon <- survival::colon
  set.seed(7)
  n_groups <- 150
  size <- pmin(ceiling(runif(n_groups)^-1.3), 60)
  group <- rep(sample(n_groups), size)
  strata <- sample(1:4, length(group), replace = TRUE, prob = c(0.6, 0.3, 0.08, 0.02))
  data_sets <- list(colon = list(colon$status, colon$id),
                    colon_sex = list(interaction(colon$sex, colon$status), colon$id),
                    skewed = list(strata, group))
  for (name in names(data_sets)) {
    d <- data_sets[[name]]
    for (k in c(2L, 5L, 10L)) {
      for (shuffle in c(FALSE, TRUE)) {
        set.seed(k)
        dense <- with_dense_limit(Inf, stratified_group_folds(d[[1]], d[[2]], k, shuffle = shuffle))
        set.seed(k)
        limited <- with_dense_limit(0, stratified_group_folds(d[[1]], d[[2]], k, shuffle = shuffle))
        expect_identical(limited, dense, info = paste(name, k, shuffle))
      }
    }
  }
})

test_that("a limit that is not a number is an error naming the option", {
  expect_error(with_dense_limit("big", stratified_group_folds(1:4, 1:4, 2)),
               "option `quorvel.dense_table_bytes` must be a single number of bytes")
})
