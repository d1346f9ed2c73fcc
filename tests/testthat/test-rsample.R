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
    list(call = quote(stratified_group_vfold_cv(tiny, id, v = 2^31, strata = y)),
         pattern = "`v` must be a whole number of at most 2147483647; 2147483648 is too large"),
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

test_that("the arguments come in rsample's order, strata after `...` and optional", {
  colon <- survival::colon
  folds <- stratified_group_vfold_cv(colon, id, 10)
  expect_identical(attr(folds, "v"), 10L)
  expect_null(attr(folds, "strata"))
  held_out <- lapply(folds$splits, rsample::complement)
  # without strata, one stratum: the folds balance the group sizes alone
  one_stratum <- stratified_group_folds(rep(1L, nrow(colon)), colon$id, k = 10)
  expect_identical(folds_from_held_out(held_out, nrow(colon)), one_stratum)
  expect_lte(diff(range(lengths(held_out))), 2L)
  stratified <- stratified_group_vfold_cv(colon, id, 5, 2, strata = status)
  expect_identical(attr(stratified, "v"), 5L)
  expect_identical(attr(stratified, "repeats"), 2L)
  expect_identical(attr(stratified, "strata"), "status")
  split <- stratified_group_initial_split(colon, id, 0.8)
  expect_equal(nrow(rsample::training(split)) / nrow(colon), 0.8, tolerance = 0.01)
  expect_length(intersect(rsample::training(split)$id, rsample::testing(split)$id), 0)
})

test_that("a number where a column is meant, and stray arguments, are refused with a hint", {
  colon <- survival::colon
  df <- data.frame(id = rep(1:6, each = 2), y = rep(c("a", "b"), 6))
  k <- 10
  cases <- list(
    list(call = quote(stratified_group_vfold_cv(colon, 10)),
         pattern = "`group` must choose columns of `data` by name, not the number 10. Did you mean `v = 10`?"),
    list(call = quote(stratified_group_vfold_cv(colon, id, strata = 10)),
         pattern = "`strata` must choose columns of `data` by name, not the number 10. Did you mean `v = 10`?"),
    list(call = quote(stratified_group_vfold_cv(colon, id, strata = k)),
         pattern = "`strata` must choose columns of `data` by name, not the number 10."),
    list(call = quote(stratified_group_initial_split(colon, 0.8)),
         pattern = "`group` must choose columns of `data` by name, not the number 0.8. Did you mean `prop = 0.8`?"),
    list(call = quote(stratified_group_vfold_cv(colon, id, status)),
         pattern = "`v` must be a number, not the column `status` of `data`. Did you mean `strata = status`?"),
    list(call = quote(stratified_group_vfold_cv(colon, id, 5, rx)),
         pattern = "`repeats` must be a number, not the column `rx` of `data`. Did you mean `strata = rx`?"),
    list(call = quote(stratified_group_initial_split(df, id, y)),
         pattern = "`prop` must be a number, not the column `y` of `data`. Did you mean `strata = y`?"),
    list(call = quote(stratified_group_vfold_cv(colon, id, 5, 1, status)),
         pattern = "Arguments after `...` must be named, but `status` is not. Did you mean `strata = status`?"),
    list(call = quote(stratified_group_initial_split(df, id, strata = y, k = 3)),
         pattern = "Unknown argument `k`; the arguments are `data`, `group`, `prop`, `strata`, `breaks`, `method`."),
    list(call = quote(stratified_group_vfold_cv(df, id, 2, strata = y, shuffle = TRUE)),
         pattern = "Unknown argument `shuffle`"),
    list(call = quote(stratified_group_vfold_cv(colon, id, strata = age, breaks = 1e8)),
         pattern = "`breaks` must be at most 1858, not 1e+08: there are 1858 observations")
  )
  for (case in cases) {
    err <- error_of(eval(case$call))
    expect_s3_class(err, "quorvel_error")
    expect_match(conditionMessage(err), case$pattern, fixed = TRUE, info = deparse(case$call))
    expect_identical(err$call[[1]], case$call[[1]])
  }
})

test_that("a split far from `prop` warns with both shares; a near one does not", {
  two_groups <- data.frame(id = rep(1:2, each = 3), y = rep(c("a", "b", "b"), 2))
  expect_warning(split <- stratified_group_initial_split(two_groups, id, 0.99, strata = y),
                 "The training set holds 50.0% of the rows, far from `prop` = 0.99",
                 fixed = TRUE, class = "quorvel_warning")
  expect_identical(nrow(rsample::training(split)), 3L)
  expect_silent(stratified_group_initial_split(pbc_visits(), id, 0.75, strata = status))
})

test_that("integer64 strata and groups leak no warning", {
  skip_if_not_installed("bit64")
  big <- bit64::as.integer64("9007199254740993")
  data <- data.frame(id = rep(1:30, each = 2), y = big + rep(0:2, 20))
  data$g64 <- big + rep(1:30, each = 2)
  data$many <- big + seq_len(60)
  expect_no_warning(folds <- stratified_group_vfold_cv(data, g64, 3, strata = y))
  expect_groups_whole(folds_from_held_out(lapply(folds$splits, rsample::complement), 60L),
                      data$id)
  expect_no_warning(stratified_group_initial_split(data, id, strata = y))
  expect_no_warning(rsample::tidy(folds))
})

test_that("reshuffle_rset() draws new folds of whole groups, reproducible with set.seed()", {
  colon <- survival::colon
  folds <- stratified_group_vfold_cv(colon, id, 5, strata = status)
  fold_ids <- function(rset) {
    folds_from_held_out(lapply(rset$splits, rsample::complement), nrow(colon))
  }
  set.seed(7)
  first <- rsample::reshuffle_rset(folds)
  set.seed(7)
  again <- rsample::reshuffle_rset(folds)
  expect_s3_class(first, "stratified_group_vfold_cv")
  expect_identical(fold_ids(first), fold_ids(again))
  expect_lt(adjusted_rand(fold_ids(first), fold_ids(folds)), 0.5)
  expect_groups_whole(fold_ids(first), colon$id)
  balance <- function(rset) fold_balance(fold_ids(rset), colon$status)$criterion
  expect_lt(balance(first), 2 * balance(folds) + 1e-4)
  tiny <- data.frame(id = c(1, 1, 2, 3), y = c("a", "b", "a", "b"))
  leave_one_out <- stratified_group_vfold_cv(tiny, id, 3, strata = y)
  expect_error(rsample::reshuffle_rset(leave_one_out),
               "cannot give new folds when `v` equals the number of groups (3)",
               fixed = TRUE, class = "quorvel_error")
})

test_that("the folds start the random generator only where no seed exists", {
  set.seed(3)
  seed <- .Random.seed
  stratified_group_vfold_cv(pbc_visits(), id, 5, strata = status)
  stratified_group_initial_split(pbc_visits(), id, strata = status)
  expect_identical(.Random.seed, seed)
  code <- paste(
    "data <- survival::pbcseq",
    "before <- exists('.Random.seed', globalenv())",
    "folds <- quorvel::stratified_group_vfold_cv(data, id, 5, strata = status)",
    "cat(before, exists('.Random.seed', globalenv()))", sep = "; ")
  out <- rscript_output(code)
  expect_identical(out, "FALSE TRUE")
})

test_that("rsample finds the rset's function without library(quorvel)", {
  code <- paste(
    "data <- survival::colon",
    "folds <- quorvel::stratified_group_vfold_cv(data, id, 5, strata = status)",
    "set.seed(1)",
    "again <- rsample::reshuffle_rset(folds)",
    "args <- if (exists('.get_split_args', asNamespace('rsample'))) rsample:::.get_split_args(folds) else list(v = 5L)",
    "cat(class(again)[1], 'package:quorvel' %in% search(), args$v)", sep = "; ")
  out <- rscript_output(code)
  expect_identical(out, "stratified_group_vfold_cv FALSE 5")
})

test_that("several strata columns are several variables, as in stratified_group_folds()", {
  colon <- survival::colon
  variables <- c("status", "rx", "sex")
  for (repeats in 1:2) {
    set.seed(8)
    folds <- stratified_group_vfold_cv(colon, id, 5, repeats, strata = c(status, rx, sex))
    set.seed(8)
    expected <- repeated_group_folds(colon[variables], colon$id, k = 5, repeats = repeats)
    expect_identical(attr(folds, "strata"), variables)
    for (r in seq_len(repeats)) {
      held_out <- lapply(folds$splits[5 * (r - 1) + 1:5], rsample::complement)
      expect_identical(folds_from_held_out(held_out, nrow(colon)), unname(expected[[r]]),
                       info = c(repeats, r))
    }
  }
  # one column: the folds of the vector, not of a list of one
  one <- stratified_group_vfold_cv(colon, id, 5, strata = "status")
  held_out <- lapply(one$splits, rsample::complement)
  expect_identical(folds_from_held_out(held_out, nrow(colon)),
                   stratified_group_folds(colon$status, colon$id, k = 5))
  split <- stratified_group_initial_split(colon, id, strata = all_of(variables))
  test <- seq_len(nrow(colon)) %in% rsample::complement(split)
  expected <- stratified_group_folds(colon[variables], colon$id, k = 4)
  # the fold whose size comes closest to a quarter of the rows
  held_out <- quorvel:::closest_fold_subset(tabulate(expected, 4L), nrow(colon) / 4)
  expect_length(held_out, 1L)
  expect_identical(test, expected == held_out)
})
