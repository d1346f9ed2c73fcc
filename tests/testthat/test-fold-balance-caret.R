# fold_balance() of caret's folds: row numbers per fold (`index`,
# `indexOut`, a trainControl() list) and a train() fit. Each must give the
# report of the fold ids behind them.

same_report <- function(b, folds, strata, group = NULL) {
  expected <- fold_balance(folds, strata, group)
  expect_identical(unname(b$counts), unname(expected$counts))
  expect_identical(b$criterion, expected$criterion)
  expect_identical(b$per_fold$groups, expected$per_fold$groups)
}

test_that("caret's row numbers per fold give the report of their folds", {
  colon <- survival::colon
  set.seed(7)
  repeats <- repeated_group_folds(colon$status, colon$id, k = 4, repeats = 2)
  one <- repeats$Rep1
  forms <- list(
    training = fold_indices(one),
    held_out = fold_indices(one, held_out = TRUE),
    unnamed = unname(fold_indices(one, held_out = TRUE)),
    control = list(method = "cv", index = fold_indices(one), indexOut = NULL),
    control_out = list(method = "cv", index = fold_indices(one),
                       indexOut = fold_indices(one, held_out = TRUE))
  )
  for (name in names(forms)) {
    b <- fold_balance(forms[[name]], colon$status, colon$id)
    expect_s3_class(b, "fold_balance")
    same_report(b, one, colon$status, colon$id)
    expect_identical(rownames(b$counts), paste0("Fold", 1:4), info = name)
  }
  # repeats, by caret's names Fold1.Rep1, ...: one report each
  for (held_out in c(FALSE, TRUE)) {
    b <- fold_balance(fold_indices(repeats, held_out = held_out), colon$status, colon$id)
    expect_s3_class(b, "fold_balance_list")
    expect_identical(names(b), c("Rep1", "Rep2"))
    same_report(b$Rep2, repeats$Rep2, colon$status, colon$id)
  }
  # an empty fold: no held-out rows, every row for training
  empty <- factor(c(1, 1, 2, 2, 1, 2), levels = 1:3)
  strata <- c("a", "b", "a", "b", "b", "a")
  for (rows in list(fold_indices(empty), fold_indices(empty, held_out = TRUE))) {
    b <- fold_balance(rows, strata)
    expect_identical(unname(b$counts), unname(fold_balance(empty, strata)$counts))
  }
  # two folds: both readings fit, and the report is the same but for the
  # folds' names
  two <- stratified_group_folds(colon$status, colon$id, k = 2)
  b <- fold_balance(fold_indices(two), colon$status)
  expect_identical(b$criterion, fold_balance(two, colon$status)$criterion)
})

test_that("caret lists that are not cross-validation folds are refused", {
  colon <- survival::colon
  set.seed(8)
  n <- nrow(colon)
  boot <- list(Resample1 = sample(n, replace = TRUE), Resample2 = sample(n, replace = TRUE))
  cases <- list(
    list(boot, "`folds` must be cross-validation folds that hold out every row once"),
    list(list(Fold1 = 1:10, Fold2 = 5:20), "hold out every row once"),
    list(list(Fold1 = c(1, 0)), "must hold row numbers from 1 to 1858 (the number of rows) per fold; element 1 holds 0"),
    list(list(Fold1 = 1:2, Fold2 = "a"), "element 2 is `\"a\"`"),
    list(list(method = "cv", index = NULL, indexOut = NULL),
         "`folds` is a trainControl() list without `index`")
  )
  err <- error_of(fold_balance(list(Fold1 = 1:3, Fold2 = 4:5)))
  expect_s3_class(err, "quorvel_error")
  expect_match(conditionMessage(err), "`strata` must give the stratum of each observation",
               fixed = TRUE)
  for (case in cases) {
    err <- error_of(fold_balance(case[[1]], colon$status))
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case[[2]], fixed = TRUE)
  }
})

test_that("a train() fit reports its folds, stratified by its outcome", {
  suppressWarnings(skip_if_not_installed("caret"))
  skip_if_not_installed("rpart")
  visits <- pbc_visits()
  visits <- visits[complete.cases(visits), ]
  visits$status <- factor(paste0("s", visits$status))
  set.seed(9)
  folds <- repeated_group_folds(visits$status, visits$id, k = 3, repeats = 2)
  fit_with <- function(control, formula = status ~ bili + albumin) {
    suppressWarnings(suppressMessages(
      caret::train(formula, data = visits, method = "rpart", trControl = control,
                   tuneLength = 1)))
  }
  fit <- fit_with(caret::trainControl(method = "repeatedcv", number = 3, repeats = 2,
                                      index = fold_indices(folds)))
  b <- fold_balance(fit, group = visits$id)
  expect_identical(names(b), c("Rep1", "Rep2"))
  expect_identical(names(b$Rep1$variables), "outcome")
  same_report(b$Rep2, folds$Rep2, visits$status, visits$id)
  # other strata: values per row, or columns of the training data
  expect_identical(fold_balance(fit, visits$trt)$Rep1$criterion,
                   fold_balance(folds$Rep1, visits$trt)$criterion)
  expect_message(by_bili <- fold_balance(fit, "bili"), "Stratifying by `bili` in 4 bins")
  expect_identical(by_bili$Rep1$criterion,
                   suppressMessages(fold_balance(folds$Rep1, visits["bili"]))$criterion)
  # caret's default resampling, the bootstrap, is not cross-validation
  boot <- fit_with(caret::trainControl(number = 2))
  err <- error_of(fold_balance(boot))
  expect_s3_class(err, "quorvel_error")
  expect_match(conditionMessage(err), "the fit's resampling (method \"boot\") holds out row",
               fixed = TRUE)
})
