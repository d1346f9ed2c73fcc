# Repeated folds handed to caret's train() through fold_indices().
skip_if_not_installed("rpart")

test_that("caret's train() keeps the repeats of fold_indices() apart", {
  # lubridate, which caret loads, warns where the time zone cannot be read
  suppressWarnings(skip_if_not_installed("caret"))
  visits <- pbc_visits()
  visits <- visits[complete.cases(visits), ]
  visits$status <- factor(paste0("s", visits$status))
  set.seed(5)
  folds <- repeated_group_folds(visits$status, visits$id, k = 3, repeats = 2)
  control <- caret::trainControl(index = fold_indices(folds),
                                 indexOut = fold_indices(folds, held_out = TRUE))
  fit <- suppressMessages(caret::train(status ~ bili + albumin + age, data = visits,
                                       method = "rpart", trControl = control,
                                       tuneLength = 1))
  expect_setequal(fit$resample$Resample,
                  c("Fold1.Rep1", "Fold2.Rep1", "Fold3.Rep1", "Fold1.Rep2", "Fold2.Rep2", "Fold3.Rep2"))
  expect_identical(fit$control$index, fold_indices(folds))
})

test_that("with method = \"repeatedcv\" beside index, caret names the resampling as cross-validation", {
  suppressWarnings(skip_if_not_installed("caret"))
  visits <- pbc_visits()
  visits <- visits[complete.cases(visits), ]
  visits$status <- factor(paste0("s", visits$status))
  set.seed(6)
  folds <- repeated_group_folds(visits$status, visits$id, k = 3, repeats = 2)
  fit_with <- function(...) {
    control <- caret::trainControl(..., index = fold_indices(folds),
                                   indexOut = fold_indices(folds, held_out = TRUE))
    suppressMessages(caret::train(status ~ bili + albumin + age, data = visits,
                                  method = "rpart", trControl = control, tuneLength = 1))
  }
  bare <- fit_with()
  named <- fit_with(method = "repeatedcv", number = 3, repeats = 2)
  expect_output(print(bare), "Resampling: Bootstrapped (6 reps)", fixed = TRUE)
  expect_output(print(named), "Resampling: Cross-Validated (3 fold, repeated 2 times)", fixed = TRUE)
  expect_identical(named$control$index, fold_indices(folds))
  expect_identical(named$resample, bare$resample)
})
