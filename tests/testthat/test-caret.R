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
