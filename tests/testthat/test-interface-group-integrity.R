# Every group lands whole in one fold; the result is a plain integer vector
# of fold ids 1..k.
test_that("every group stays whole in one fold, for every method and order", {
  set.seed(11)
  group <- sample(sprintf("id%02d", 1:40), 400, replace = TRUE)
  strata <- sample(c("x", "y", "z"), 400, replace = TRUE, prob = c(0.6, 0.3, 0.1))
  for (method in c("balance", "greedy")) {
    for (shuffle in c(FALSE, TRUE)) {
      for (k in c(2, 7)) {
        folds <- stratified_group_folds(strata, group, k, method, shuffle)
        label <- paste(method, shuffle, k)
        expect_type(folds, "integer")
        expect_null(attributes(folds))
        expect_length(folds, 400)
        expect_setequal(folds, seq_len(k))
        expect_true(all(tapply(folds, group, function(f) length(unique(f))) == 1L),
                    info = label)
        # fold_balance raises an error for a split group, and finds none here
        expect_silent(fold_balance(folds, strata, group))
      }
    }
  }
})

test_that("strata are spread evenly when the groups allow it", {
  # 20 one-row groups per stratum over 5 folds: 4 of each in every fold
  strata <- rep(c("a", "b"), each = 20)
  for (method in c("balance", "greedy")) {
    folds <- stratified_group_folds(strata, 1:40, k = 5, method = method)
    expect_true(all(table(folds, strata) == 4L), info = method)
  }
  colon <- survival::colon
  balance <- fold_balance(stratified_group_folds(colon$status, colon$id), colon$status)
  expect_lt(balance$criterion, 0.001)
  expect_lte(diff(balance$size_range), 2)
})
