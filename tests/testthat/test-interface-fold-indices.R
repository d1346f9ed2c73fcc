# fold_indices(): training and held-out rows per fold, named Fold1..Foldk.
test_that("training and held-out rows partition the data per fold", {
  folds <- c(2L, 1L, 3L, 2L, 1L, 3L, 3L)
  test <- fold_indices(folds, held_out = TRUE)
  train <- fold_indices(folds)
  expect_identical(names(train), c("Fold1", "Fold2", "Fold3"))
  expect_identical(test, list(Fold1 = c(2L, 5L), Fold2 = c(1L, 4L), Fold3 = c(3L, 6L, 7L)))
  for (f in names(train)) {
    expect_identical(sort(c(train[[f]], test[[f]])), 1:7)
    expect_length(intersect(train[[f]], test[[f]]), 0)
  }
})

test_that("an empty fold holds out nothing and trains on every row", {
  train <- fold_indices(factor(c("a", "a", "c"), levels = c("a", "b", "c")))
  expect_identical(names(train), c("Fold1", "Fold2", "Fold3"))
  expect_identical(train$Fold2, 1:3)
  expect_identical(fold_indices(c(1, 3, 3), held_out = TRUE)$Fold2, integer())
})
