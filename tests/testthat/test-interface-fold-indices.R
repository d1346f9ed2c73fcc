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

test_that("a list of repeats gives every repeat's folds, named as caret names them", {
  folds <- list(c(1L, 2L, 2L, 1L), c(2L, 1L, 1L, 2L))
  test <- fold_indices(folds, held_out = TRUE)
  expect_identical(test, list(Fold1.Rep1 = c(1L, 4L), Fold2.Rep1 = 2:3,
                              Fold1.Rep2 = 2:3, Fold2.Rep2 = c(1L, 4L)))
  expect_identical(fold_indices(folds)$Fold1.Rep2, c(1L, 4L))
  # zero-padded from ten folds or repeats on, as caret's createMultiFolds()
  many <- rep(list(rep(1:10, 2)), 10)
  expect_identical(names(fold_indices(many))[c(1, 10, 100)],
                   c("Fold01.Rep01", "Fold10.Rep01", "Fold10.Rep10"))
  expect_identical(names(fold_indices(1:10))[c(1, 10)], c("Fold01", "Fold10"))
})

test_that("a list of repeats must hold fold vectors of one length", {
  cases <- list(
    list(folds = list(), pattern = "`folds` must hold at least one vector of fold ids, not an empty list"),
    list(folds = list(1:3, 1:2), pattern = "`folds` must hold fold vectors of one length; element 2 has length 2, not 3"),
    list(folds = list(1:3, c(1, 0, 2)), pattern = "`folds` must hold whole numbers from 1; element 2 is 0")
  )
  for (case in cases) {
    err <- tryCatch(fold_indices(case$folds), error = identity)
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case$pattern, fixed = TRUE)
  }
})
