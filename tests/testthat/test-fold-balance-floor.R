# fold_balance()$floor: the criterion of every stratum split over the folds
# in whole counts that differ by at most one.
test_that("the floor is the criterion of the most even split of whole counts", {
  cases <- list(
    # totals 3 and 3 over 3 folds: one each, floor 0, reached here
    list(folds = c(1, 2, 3, 1, 2, 3), strata = c(1, 1, 1, 2, 2, 2),
         floor = 0),
    # totals 4 and 2 over 3 folds: counts 2, 1, 1 and 1, 1, 0
    list(folds = c(1, 1, 1, 1, 2, 3), strata = c(1, 1, 1, 1, 2, 2),
         floor = mean(c(sd(c(2, 1, 1) / 4), sd(c(1, 1, 0) / 2)))),
    # an empty fold counts: total 2 over 3 folds
    list(folds = factor(c("a", "a"), levels = c("a", "b", "c")), strata = c(0, 0),
         floor = sd(c(1, 1, 0) / 2)),
    # one fold: no spread
    list(folds = c(1, 1, 1), strata = c("x", "y", "y"), floor = 0))
  for (case in cases) {
    b <- fold_balance(case$folds, case$strata)
    expect_equal(b$floor, case$floor, info = deparse(case$strata))
    expect_gte(b$criterion, b$floor * (1 - 1e-12))
  }
})

test_that("print shows the floor under the criterion", {
  b <- fold_balance(c(1, 1, 1, 1, 2, 3), c(1, 1, 1, 1, 1, 2))
  out <- capture.output(print(b))
  at <- grep("^Mean sd of stratum shares across folds: ", out)
  expect_length(at, 1)
  expect_identical(out[at + 1],
                   sprintf("Floor (each stratum split as evenly as whole counts allow): %s",
                           format(signif(b$floor, 3))))
})
