# stratified_group_initial_split(): the held-out folds are those whose size
# comes closest to 1 - prop, and a warning only where whole groups allow
# nothing closer.

test_that("a large group's fold is not held out when other folds come closer", {
  skip_if_not_installed("rsample")
  # 300 rows in one group among 70 groups of 10: the large group's fold
  # would hold 30% of the rows.
  big <- data.frame(id = c(rep(0L, 300), rep(1:70, each = 10)),
                    y = rep(c("a", "b"), 500))
  expect_silent(split <- stratified_group_initial_split(big, id, prop = 0.8, strata = y))
  test <- rsample::testing(split)
  expect_equal(nrow(test) / nrow(big), 0.2, tolerance = 0.05 / 0.2)
  expect_false(0L %in% test$id)
  expect_length(intersect(test$id, rsample::training(split)$id), 0)
})

test_that("the warning comes only when no closer split of whole groups exists", {
  skip_if_not_installed("rsample")
  # 90 rows in one group and 10 singletons: 10% is the closest to 20%.
  one_large <- data.frame(id = c(rep(0L, 90), 1:10), y = rep(c("a", "b"), 50))
  expect_warning(split <- stratified_group_initial_split(one_large, id, prop = 0.8,
                                                         strata = y),
                 "The training set holds 90.0% of the rows", fixed = TRUE,
                 class = "quorvel_warning")
  expect_setequal(rsample::testing(split)$id, 1:10)
})

test_that("the subset of folds closest to a target is found exactly", {
  cases <- list(
    list(sizes = c(300, 175, 175, 175, 175), target = 200, folds = 2L),
    list(sizes = c(90, 3, 3, 2, 2), target = 20, folds = 2:5),
    list(sizes = c(50, 50, 50, 50), target = 100, folds = 1:2),
    list(sizes = c(10, 7, 5, 3), target = 8, folds = c(3L, 4L)),
    list(sizes = c(100, 90), target = 10, folds = 2L))
  for (case in cases) {
    expect_identical(quorvel:::closest_fold_subset(case$sizes, case$target), case$folds,
                     info = paste(case$sizes, collapse = " "))
  }
})
