# stratified_group_vfold_cv() and stratified_group_initial_split() with
# rsample's own functions.
skip_if_not_installed("rsample")

test_that("the rset holds v folds of whole groups that rsample's functions read", {
  visits <- pbc_visits()
  folds <- stratified_group_vfold_cv(visits, group = id, strata = status, v = 5)
  expect_s3_class(folds, c("stratified_group_vfold_cv", "group_vfold_cv", "vfold_cv", "rset"))
  expect_identical(folds$id, paste0("Fold", 1:5))
  expect_identical(attr(folds, "v"), 5L)
  expect_identical(attr(folds, "group"), "id")
  expect_identical(attr(folds, "strata"), "status")
  held_out <- lapply(folds$splits, rsample::complement)
  expected <- stratified_group_folds(visits$status, visits$id, k = 5)
  expect_identical(folds_from_held_out(held_out, nrow(visits)), expected)
  for (split in folds$splits) {
    expect_identical(nrow(rsample::analysis(split)) + nrow(rsample::assessment(split)), nrow(visits))
    expect_length(intersect(rsample::analysis(split)$id, rsample::assessment(split)$id), 0)
  }
  tidied <- rsample::tidy(folds)
  expect_identical(sort(unique(tidied$Fold)), paste0("Fold", 1:5))
  assessed <- tidied[tidied$Data == "Assessment", ]
  expect_identical(assessed$Row[order(assessed$Row)], seq_len(nrow(visits)))
  expect_output(print(folds), "Stratified group 5-fold cross-validation")
})

test_that("repeats are named as rsample names them and differ", {
  visits <- pbc_visits()
  set.seed(2)
  folds <- stratified_group_vfold_cv(visits, id, v = 10, repeats = 2, strata = status)
  expect_identical(folds$id, rep(c("Repeat1", "Repeat2"), each = 10))
  expect_identical(folds$id2, rep(sprintf("Fold%02d", 1:10), 2))
  expect_identical(attr(folds, "repeats"), 2L)
  tidied <- rsample::tidy(folds)
  expect_setequal(names(tidied), c("Row", "Data", "Repeat", "Fold"))
  expect_false(identical(rsample::complement(folds$splits[[1]]),
                         rsample::complement(folds$splits[[11]])))
  expect_output(print(folds), "repeated 2 times")
})

test_that("the initial split holds out about 1 - prop of the rows by whole groups", {
  visits <- pbc_visits()
  for (prop in c(3 / 4, 0.8, 0.7)) {
    split <- stratified_group_initial_split(visits, id, prop = prop, strata = status)
    expect_s3_class(split, c("initial_split", "rsplit"))
    train <- rsample::training(split)
    test <- rsample::testing(split)
    expect_identical(nrow(train) + nrow(test), nrow(visits))
    expect_length(intersect(train$id, test$id), 0)
    expect_equal(nrow(test) / nrow(visits), 1 - prop, tolerance = 0.02)
    shares <- prop.table(table(test$status)) - prop.table(table(visits$status))
    expect_lt(max(abs(shares)), 0.02)
  }
})

test_that("the test fraction m / k is the simplest one near 1 - prop", {
  cases <- rbind(c(0.25, 100, 4, 1), c(0.2, 100, 5, 1), c(0.3, 100, 10, 3),
                 c(1 / 3, 100, 3, 1), c(0.01, 100, 100, 1), c(0.01, 30, 30, 1),
                 c(0.3, 2, 2, 1))
  for (i in seq_len(nrow(cases))) {
    expect_equal(quorvel:::test_fraction(cases[i, 1], cases[i, 2]),
                 c(k = cases[i, 3], m = cases[i, 4]), info = i)
  }
})

test_that("more folds than groups, and other bad arguments, are errors", {
  tiny <- data.frame(id = c(1, 1, 2, 3), y = c("a", "b", "a", "b"))
  cases <- list(
    list(call = quote(stratified_group_vfold_cv(tiny, id, v = 4, strata = y)),
         pattern = "`v` must be at most the number of groups (3), not 4"),
    list(call = quote(stratified_group_vfold_cv(tiny, id, v = 3, repeats = 2, strata = y)),
         pattern = "`repeats` must be 1 when `v` equals the number of groups (3)"),
    list(call = quote(stratified_group_vfold_cv(tiny, id, v = 1, strata = y)),
         pattern = "`v` must be a whole number of at least 2, not `1`"),
    list(call = quote(stratified_group_vfold_cv(tiny, id, v = 2, strata = y, breaks = 1)),
         pattern = "`breaks` must be a whole number of at least 2"),
    list(call = quote(stratified_group_vfold_cv(as.list(tiny), id, strata = y)),
         pattern = "`data` must be a data frame, not a list"),
    list(call = quote(stratified_group_initial_split(tiny, id, prop = 1, strata = y)),
         pattern = "`prop` must be a number between 0 and 1, not `1`"),
    list(call = quote(stratified_group_initial_split(tiny[1:2, ], id, strata = y)),
         pattern = "`group` must give at least 2 groups to split, not 1")
  )
  for (case in cases) {
    err <- error_of(eval(case$call))
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case$pattern, fixed = TRUE, info = deparse(case$call))
    expect_identical(err$call[[1]], case$call[[1]])
  }
})
