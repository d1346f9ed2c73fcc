# The mlr3 resampling "stratified_group_cv": grouping and stratification
# together, with mlr3's own resample().
skip_if_not_installed("mlr3")

pbc_task <- function() {
  visits <- pbc_visits()
  visits <- visits[complete.cases(visits), c("id", "status", "bili", "albumin", "age")]
  task <- mlr3::as_task_classif(visits, target = "status", id = "pbc")
  task$set_col_roles("id", roles = "group")
  task$set_col_roles("status", add_to = "stratum")
  task
}

test_that("resample() runs on folds of whole groups with balanced strata", {
  task <- pbc_task()
  resampling <- mlr3::rsmp("stratified_group_cv", folds = 4, repeats = 2)
  set.seed(4)
  result <- mlr3::resample(task, mlr3::lrn("classif.featureless"), resampling)
  expect_identical(result$iters, 8L)
  instantiated <- result$resampling
  rows <- task$data(cols = c("id", "status"))
  ids <- task$row_ids
  for (r in 1:2) {
    held_out <- lapply(4 * (r - 1) + 1:4, function(i) match(instantiated$test_set(i), ids))
    folds <- folds_from_held_out(held_out, length(ids))
    expect_false(any(folds == 0L))
    expect_groups_whole(folds, rows$id)
    if (r == 1) {
      expect_identical(folds, stratified_group_folds(rows$status, rows$id, k = 4))
    }
    train <- match(instantiated$train_set(4 * r), ids)
    expect_setequal(train, which(folds != 4L))
  }
  expect_identical(instantiated$folds(1:8), rep(1:4, 2))
  expect_identical(instantiated$repeats(1:8), rep(1:2, each = 4))
  copy <- instantiated$clone(deep = TRUE)
  expect_identical(copy$test_set(5), instantiated$test_set(5))
})

test_that("a task without a group or stratum role is an error that says what to set", {
  task <- pbc_task()
  no_group <- task$clone()$set_col_roles("id", roles = "feature")
  no_stratum <- task$clone()
  no_stratum$col_roles$stratum <- character()
  resampling <- mlr3::rsmp("stratified_group_cv", folds = 3)
  expect_error(resampling$instantiate(no_group), "must have a column with the role \"group\"",
               class = "quorvel_error")
  expect_error(resampling$instantiate(no_stratum), "must have a column with the role \"stratum\"",
               class = "quorvel_error")
  too_many <- mlr3::rsmp("stratified_group_cv", folds = 400)
  expect_error(too_many$instantiate(task), "`folds` must be at most the number of groups (312), not 400",
               fixed = TRUE)
})

test_that("the resampling is registered whichever package is loaded first", {
  orders <- c("library(quorvel); library(mlr3)", "library(mlr3); library(quorvel)")
  for (order in orders) {
    code <- sprintf("suppressMessages({%s}); cat(mlr_resamplings$has('stratified_group_cv'))",
                    order)
    out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)),
                   stdout = TRUE, stderr = FALSE)
    expect_identical(out, "TRUE", info = order)
  }
})

test_that("the parameter set declares the defaults, and unset parameters take them", {
  resampling <- mlr3::rsmp("stratified_group_cv")
  expect_identical(resampling$param_set$default,
                   list(folds = 5L, repeats = 1L, method = "balance", breaks = 4L))
  expect_identical(resampling$iters, 5L)
  task <- pbc_task()
  resampling$instantiate(task)
  rows <- task$data(cols = c("id", "status"))
  held_out <- lapply(1:5, function(i) match(resampling$test_set(i), task$row_ids))
  expect_identical(folds_from_held_out(held_out, task$nrow),
                   stratified_group_folds(rows$status, rows$id, k = 5))
})

test_that("the parameter set shows the lower bounds; the task's bounds are classed errors", {
  resampling <- mlr3::rsmp("stratified_group_cv")
  expect_identical(resampling$param_set$lower[c("folds", "repeats", "breaks")],
                   c(folds = 2, repeats = 1, breaks = 2))
  expect_match(paste(capture.output(print(resampling$param_set)), collapse = "\n"),
               "folds +ParamInt +2 +Inf")
  # below a lower bound: paradox refuses the value as it is set, naming it
  for (values in list(list(folds = 1L), list(repeats = 0L), list(breaks = 1L))) {
    err <- error_of(do.call(mlr3::rsmp, c(list("stratified_group_cv"), values)))
    expect_match(conditionMessage(err), paste0(names(values), ": Element 1 is not >="),
                 fixed = TRUE, info = names(values))
  }
  # above what the task allows: classed errors when it is instantiated
  task <- pbc_task()
  cases <- list(
    list(values = list(folds = 313L), pattern = "`folds` must be at most the number of groups (312), not 313"),
    list(values = list(breaks = 100000L), pattern = "`breaks` must be at most 1945, not 100000")
  )
  for (case in cases) {
    resampling <- do.call(mlr3::rsmp, c(list("stratified_group_cv"), case$values))
    err <- error_of(resampling$instantiate(task))
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case$pattern, fixed = TRUE, info = case$pattern)
  }
})

test_that("several columns with the stratum role are several variables", {
  visits <- pbc_visits()
  visits <- visits[complete.cases(visits), c("id", "status", "trt", "bili")]
  task <- mlr3::as_task_classif(visits, target = "status", id = "pbc")
  task$set_col_roles("id", roles = "group")
  task$set_col_roles("status", add_to = "stratum")
  task$set_col_roles("trt", roles = "stratum")
  resampling <- mlr3::rsmp("stratified_group_cv", folds = 4)
  resampling$instantiate(task)
  rows <- as.data.frame(task$data(cols = c("id", "status", "trt")))
  held_out <- lapply(1:4, function(i) match(resampling$test_set(i), task$row_ids))
  expect_identical(folds_from_held_out(held_out, task$nrow),
                   stratified_group_folds(rows[c("status", "trt")], rows$id, k = 4))
})
