# The group-level engine gives exactly the folds of the row-level path through
# the four routines, for both methods, the default order and any given order.
# The reference path itself runs "balance" on the dense strata x groups table
# while it is small and on rows sorted by placement rank otherwise.

reference <- function(strata, group, k, method, placement = NULL) {
  quorvel:::reference_group_folds(strata, group, k, method, placement)
}

with_dense_limit <- function(limit, expr) {
  old <- options(quorvel.dense_table_bytes = limit)
  on.exit(options(old))
  expr
}

# Skewed group sizes with many single-row groups, strata varying within groups.
random_data <- function(n_groups, n_strata) {
  size <- pmin(ceiling(runif(n_groups)^-1.5), 40)
  group <- rep(sample(n_groups), size)
  strata <- sample(n_strata, length(group), replace = TRUE,
                   prob = seq_len(n_strata)^-1.2)
  list(strata = strata, group = group)
}

# With k at or above the number of groups each group is a fold of its own;
# below that the engine places the groups.
test_that("the engine equals the routines on random inputs", {
  set.seed(20261216)
  for (case in 1:150) {
    d <- random_data(sample(c(3:25, 60, 300), 1), sample(c(1:6, 20, 50), 1))
    n_groups <- length(unique(d$group))
    k <- 1L + sample.int(min(20L, n_groups - 1L) - 1L, 1)
    for (method in c("balance", "greedy")) {
      info <- paste("case", case, method, "k", k)
      expect_identical(
        suppressWarnings(stratified_group_folds(d$strata, d$group, k, method, refine = FALSE)),
        reference(d$strata, d$group, k, method), info = info)
      order <- sample.int(n_groups)
      expect_identical(
        suppressWarnings(quorvel:::group_folds(d$strata, d$group, k, method,
                                               placement = function(size) order,
                                               refine = FALSE)),
        reference(d$strata, d$group, k, method, order), info = info)
    }
  }
})

test_that("exact ties: identical groups, single rows, one stratum", {
  cases <- list(
    ties = list(strata = rep(1:2, 40), group = rep(1:40, each = 2)),
    single_rows = list(strata = rep(1:3, 20), group = 1:60),
    one_stratum = list(strata = rep(1, 30), group = rep(1:10, 3)),
    two_sizes = list(strata = c(1, 2, 2, 1, 1, 2, 1, 2, 2), group = c(7, 7, 7, 7, 8, 8, 9, 9, 10)))
  for (name in names(cases)) {
    d <- cases[[name]]
    for (k in c(2L, 3L, 5L, 8L)) {
      for (method in c("balance", "greedy")) {
        if (k >= length(unique(d$group))) next
        expect_identical(
          stratified_group_folds(d$strata, d$group, k, method, refine = FALSE),
          reference(d$strata, d$group, k, method), info = paste(name, k, method))
      }
    }
  }
})

test_that("shuffled placement with one seed equals the routines", {
  colon <- survival::colon
  for (method in c("balance", "greedy")) {
    set.seed(11)
    folds <- stratified_group_folds(colon$status, colon$id, 5, method,
                                    shuffle = TRUE, refine = FALSE)
    set.seed(11)
    order <- sample.int(length(unique(colon$id)))
    expect_identical(folds, reference(colon$status, colon$id, 5L, method, order))
  }
})

test_that("the reference uses the dense table up to the byte limit", {
  expect_true(quorvel:::use_dense_table(3, 1000, limit = 24000))
  expect_false(quorvel:::use_dense_table(3, 1001, limit = 24000))
  expect_false(quorvel:::use_dense_table(2, 5, limit = 0))
  # no integer overflow with many strata and groups
  expect_false(quorvel:::use_dense_table(1e5, 1e5, limit = 2^36))
  expect_true(quorvel:::use_dense_table(10, 10))
  expect_error(with_dense_limit("big", reference(1:4, 1:4, 2L, "balance")),
               "option `quorvel.dense_table_bytes` must be a single number of bytes")
})

test_that("the reference's dense and limited-memory paths give identical folds", {
  colon <- survival::colon
  set.seed(7)
  d <- random_data(150, 4)
  data_sets <- list(colon = list(colon$status, colon$id),
                    colon_sex = list(interaction(colon$sex, colon$status), colon$id),
                    skewed = list(d$strata, d$group))
  for (name in names(data_sets)) {
    x <- data_sets[[name]]
    for (k in c(2L, 5L, 10L)) {
      dense <- with_dense_limit(Inf, reference(x[[1]], x[[2]], k, "balance"))
      limited <- with_dense_limit(0, reference(x[[1]], x[[2]], k, "balance"))
      expect_identical(limited, dense, info = paste(name, k))
    }
  }
})

test_that("groups given by their counts get the folds of their rows", {
  set.seed(3)
  d <- random_data(80, 5)
  cells <- aggregate(list(count = rep(1, length(d$group))),
                     list(group = d$group, stratum = d$strata), sum)
  cells <- cells[sample(nrow(cells)), ]
  for (method in c("balance", "greedy")) {
    by_row <- stratified_group_folds(d$strata, d$group, 4, method, refine = FALSE)
    by_count <- quorvel:::count_folds(cells$group, cells$stratum, cells$count,
                                      80L, 5L, 4L, method, refine = FALSE)
    expect_identical(by_count[d$group], by_row, info = method)
  }
})
