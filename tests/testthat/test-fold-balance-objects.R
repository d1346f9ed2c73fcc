# fold_balance() of the objects the package returns: lists of repeats, rsets,
# rsplits, mlr3 resamplings and resample results. Each must give the report
# of the fold ids it holds, with the strata and groups read from its data.

# The report of fold ids rebuilt from held-out rows, for comparison.
same_balance <- function(b, folds, strata, group = NULL) {
  expected <- fold_balance(folds, strata, group)
  expect_identical(unname(b$counts), unname(expected$counts))
  expect_identical(b$criterion, expected$criterion)
  expect_identical(b$floor, expected$floor)
  expect_identical(b$per_fold$groups, expected$per_fold$groups)
}

test_that("a list of repeats gives one report per repeat", {
  colon <- survival::colon
  set.seed(2)
  repeats <- repeated_group_folds(colon$status, colon$id, k = 5, repeats = 3)
  b <- fold_balance(repeats, colon$status, colon$id)
  expect_s3_class(b, "fold_balance_list")
  expect_identical(names(b), c("Rep1", "Rep2", "Rep3"))
  for (r in names(repeats)) same_balance(b[[r]], repeats[[r]], colon$status, colon$id)
  out <- capture.output(print(b))
  expect_identical(out[1], "Fold balance of 3 repeats: 5 folds, 1858 observations in 929 groups, 2 strata")
  for (r in names(repeats)) {
    expect_true(any(grepl(sprintf("^ +%s +%s ", r, format(signif(b[[r]]$criterion, 3))), out)))
  }
  expect_identical(names(fold_balance(unname(repeats), colon$status)), c("Rep1", "Rep2", "Rep3"))
  err <- tryCatch(fold_balance(list(1:3, 1:2), 1:3), error = identity)
  expect_s3_class(err, "quorvel_error")
  expect_match(conditionMessage(err), "element 2 has 2", fixed = TRUE)
})

test_that("the sides of a split are measured against their share of the observations", {
  skip_if_not_installed("rsample")
  data <- data.frame(s = c("a", "a", "a", "b", "b", "b", "b", "b"), g = 1:8)
  split <- rsample::make_splits(list(analysis = 1:6, assessment = 7:8), data = data)
  b <- fold_balance(split, "s", "g")
  expect_identical(rownames(b$counts), c("analysis", "assessment"))
  expect_equal(b$target, c(analysis = 0.75, assessment = 0.25))
  # a: shares 1, 0 against 0.75, 0.25; b: 0.6, 0.4
  expect_equal(unname(b$stratum_sd), sqrt(2) * c(0.25, 0.15))
  # closest whole counts: a 2 and 1 (shares 2/3, 1/3), b 4 and 1 (0.8, 0.2)
  expect_equal(b$floor, mean(sqrt(2) * c(1 / 12, 0.05)))
  out <- capture.output(print(b))
  expect_true(any(grepl("^Mean sd across the sides of each stratum's share minus the side's share", out)))
  expect_identical(out[length(out)], "Sizes: analysis 6 observations (75%), assessment 2 observations (25%)")
})

test_that("rsets and splits of the package read their strata and groups", {
  skip_if_not_installed("rsample")
  visits <- pbc_visits()
  folds <- stratified_group_folds(visits$status, visits$id, k = 4)
  rset <- stratified_group_vfold_cv(visits, group = id, strata = status, v = 4)
  b <- fold_balance(rset)
  same_balance(b, folds, visits$status, visits$id)
  expect_identical(rownames(b$counts), c("Fold1", "Fold2", "Fold3", "Fold4"))
  # the same with the columns named, or the values given
  expect_identical(fold_balance(rset, "status", "id")$criterion, b$criterion)
  expect_identical(fold_balance(rset, visits$status, visits$id)$criterion, b$criterion)

  set.seed(3)
  repeated <- stratified_group_vfold_cv(visits, group = id, strata = status, v = 4, repeats = 2)
  both <- fold_balance(repeated)
  expect_s3_class(both, "fold_balance_list")
  expect_identical(names(both), c("Repeat1", "Repeat2"))
  same_balance(both$Repeat1, folds, visits$status, visits$id)

  split <- stratified_group_initial_split(visits, group = id, strata = status)
  test <- seq_len(nrow(visits)) %in% rsample::complement(split)
  s <- fold_balance(split)
  expect_identical(rownames(s$counts), c("training", "testing"))
  expect_identical(unname(s$counts[2, ]), as.vector(table(visits$status[test])))
  expect_identical(sum(s$per_fold$groups), length(unique(visits$id)))
})

test_that("rsample's own rsets take named columns where they record none", {
  skip_if_not_installed("rsample")
  visits <- pbc_visits()
  set.seed(5)
  plain <- rsample::vfold_cv(visits, v = 3, strata = status)
  folds <- folds_from_held_out(lapply(plain$splits, rsample::complement), nrow(visits))
  same_balance(fold_balance(plain), folds, visits$status)
  grouped <- rsample::group_vfold_cv(visits, group = id, v = 3)
  folds <- folds_from_held_out(lapply(grouped$splits, rsample::complement), nrow(visits))
  same_balance(fold_balance(grouped, strata = c("status", "trt")), folds,
               visits[c("status", "trt")], visits$id)

  cases <- list(
    list(quote(fold_balance(grouped)), "`strata` must be given: the rset records no strata columns"),
    list(quote(fold_balance(grouped, "nope")), "column `nope` not found"),
    list(quote(fold_balance(rsample::bootstraps(visits, 2), "status")),
         "cross-validation folds that hold out every row once"),
    list(quote(fold_balance(grouped, "status", k = 3)), "Unknown argument: `k`")
  )
  for (case in cases) {
    err <- tryCatch({ eval(case[[1]]); NULL }, error = identity)
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
  }
})

test_that("mlr3 resamplings and resample results read the task's roles", {
  skip_if_not_installed("mlr3")
  visits <- pbc_visits()
  visits <- visits[complete.cases(visits), c("id", "status", "bili", "age")]
  task <- mlr3::as_task_classif(visits, target = "status", id = "pbc")
  task$set_col_roles("id", roles = "group")
  task$set_col_roles("status", add_to = "stratum")
  rows <- task$data(cols = c("id", "status"))

  resampling <- mlr3::rsmp("stratified_group_cv", folds = 4, repeats = 2)
  err <- tryCatch(fold_balance(resampling, task = task), error = identity)
  expect_s3_class(err, "quorvel_error")
  expect_match(conditionMessage(err), "must be an instantiated mlr3 resampling", fixed = TRUE)
  set.seed(6)
  resampling$instantiate(task)
  err <- tryCatch(fold_balance(resampling), error = identity)
  expect_s3_class(err, "quorvel_error")
  expect_match(conditionMessage(err), "`task` must be the mlr3 Task", fixed = TRUE)

  b <- fold_balance(resampling, task = task)
  expect_identical(names(b), c("Rep1", "Rep2"))
  same_balance(b$Rep1, stratified_group_folds(rows$status, rows$id, k = 4),
               rows$status, rows$id)

  # mlr3's own cv keeps groups whole; the strata are named
  grouped <- task$clone()
  grouped$set_col_roles("status", roles = "target")
  logger <- lgr::get_logger("mlr3")
  threshold <- logger$threshold
  logger$set_threshold("warn")
  withr::defer(logger$set_threshold(threshold))
  result <- mlr3::resample(grouped, mlr3::lrn("classif.featureless"), mlr3::rsmp("cv", folds = 3))
  held_out <- lapply(1:3, function(i) match(result$resampling$test_set(i), grouped$row_ids))
  same_balance(fold_balance(result, "status"), folds_from_held_out(held_out, nrow(rows)),
               rows$status, rows$id)

  # one iteration: the two sides of a holdout
  plain <- mlr3::as_task_classif(visits[c("status", "bili")], target = "status")
  holdout <- mlr3::rsmp("holdout", ratio = 0.8)$instantiate(plain)
  h <- fold_balance(holdout, "status", task = plain)
  expect_identical(rownames(h$counts), c("training", "testing"))
  expect_identical(sum(h$counts[2, ]), length(holdout$test_set(1)))
})

test_that("strata binned when the folds were made are binned again without a second message", {
  skip_if_not_installed("rsample")
  visits <- pbc_visits()
  messages <- function(expr) {
    seen <- character()
    withCallingHandlers(expr, message = function(m) {
      seen <<- c(seen, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
    seen
  }
  made <- messages(rset <- stratified_group_vfold_cv(visits, id, v = 3, strata = c(status, age)))
  expect_length(made, 1L)
  expect_match(made, "Stratifying by `age` in 4 bins")
  expect_length(messages(b <- fold_balance(rset)), 0L)
  expect_identical(colnames(b$variables$age$counts), as.character(1:4))
  expect_length(messages(split <- stratified_group_initial_split(visits, id, strata = age)), 1L)
  expect_length(messages(fold_balance(split)), 0L)
  # columns the caller names are binned with the message, as in every entry
  expect_identical(messages(fold_balance(rset, c("status", "age"))), made)
  skip_if_not_installed("mlr3")
  task <- mlr3::as_task_classif(visits[complete.cases(visits), c("id", "status", "age")],
                                target = "status")
  task$set_col_roles("id", roles = "group")
  task$set_col_roles("age", add_to = "stratum")
  resampling <- mlr3::rsmp("stratified_group_cv", folds = 3)
  logger <- lgr::get_logger("mlr3")
  threshold <- logger$threshold
  logger$set_threshold("warn")
  withr::defer(logger$set_threshold(threshold))
  expect_length(messages(resampling$instantiate(task)), 1L)
  expect_length(messages(fold_balance(resampling, task = task)), 0L)
})
