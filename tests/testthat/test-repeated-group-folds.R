# repeated_group_folds(): repeats that differ, keep groups whole and keep the
# balance of the fixed order.
test_that("repeats keep groups whole, differ, and stay near the fixed order's balance", {
  colon <- survival::colon
  pbc <- survival::pbcseq
  for (d in list(list(s = colon$status, g = colon$id), list(s = pbc$status, g = pbc$id))) {
    for (method in c("balance", "greedy")) {
      set.seed(3)
      folds <- repeated_group_folds(d$s, d$g, k = 5, repeats = 4, method = method)
      expect_identical(names(folds), c("Rep1", "Rep2", "Rep3", "Rep4"))
      expect_identical(folds$Rep1, stratified_group_folds(d$s, d$g, 5, method))
      criterion <- sapply(folds, function(f) fold_balance(f, d$s, d$g)$criterion)
      expect_lt(max(criterion), 1.6 * criterion[[1]])
      for (f in folds) expect_groups_whole(f, d$g)
      # the repeats put the groups together in new ways
      first_row <- !duplicated(d$g)
      pairs <- utils::combn(4, 2)
      for (p in seq_len(ncol(pairs))) {
        expect_lt(adjusted_rand(folds[[pairs[1, p]]][first_row],
                                folds[[pairs[2, p]]][first_row]), 0.3)
      }
    }
  }
})

test_that("set.seed() reproduces the repeats", {
  s <- rep(c(0, 1, 0, 0), 30)
  g <- rep(1:40, each = 3)
  set.seed(11)
  first <- repeated_group_folds(s, g, k = 4, repeats = 3)
  set.seed(11)
  expect_identical(repeated_group_folds(s, g, k = 4, repeats = 3), first)
  set.seed(12)
  expect_false(identical(repeated_group_folds(s, g, k = 4, repeats = 3), first))
})

test_that("one repeat draws no random numbers", {
  set.seed(1)
  after <- runif(1)
  set.seed(1)
  repeated_group_folds(c(1, 0, 1, 0), c(1, 1, 2, 3), k = 2, repeats = 1)
  expect_identical(runif(1), after)
})

test_that("groups with the same stratum counts tie exactly in the placement key", {
  s <- c(1L, 2L, 2L, 1L, 1L, 2L, 1L, 1L)
  g <- c(1L, 1L, 2L, 2L, 3L, 3L, 4L, 4L)
  deviation <- quorvel:::group_deviation(s, g, 4L, 2L)
  # totals 5 and 3; groups 1-3 hold one of each, group 4 two of stratum 1
  expect_identical(deviation, c(rep((2 - 5)^2 + (2 - 3)^2, 3), (4 - 5)^2 + 3^2))
})

test_that("bad arguments of repeated_group_folds() name the argument", {
  cases <- list(
    list(args = list(c(0, 1), c(1, 2), repeats = 0), pattern = "`repeats` must be a whole number of at least 1, not `0`"),
    list(args = list(c(0, 1), c(1, 2), k = 1), pattern = "`k` must be a whole number of at least 2"),
    list(args = list(c(0, NA), c(1, 2)), pattern = "`strata` must not contain missing values")
  )
  for (case in cases) {
    err <- error_of(do.call(repeated_group_folds, case$args))
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case$pattern, fixed = TRUE)
  }
})
