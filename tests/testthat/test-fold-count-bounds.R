# More folds than groups is one error in every entry: classed, naming the
# entry's argument and the number of groups, as rsample and scikit-learn
# refuse it. Three groups here, four folds asked for.

expect_too_few_groups <- function(expr, arg = "k", info = NULL) {
  err <- tryCatch({ expr; NULL }, error = identity, warning = identity)
  expect_s3_class(err, "quorvel_error")
  expect_match(conditionMessage(err),
               sprintf("`%s` must be at most the number of groups (3), not 4", arg),
               fixed = TRUE, info = info)
}

test_that("every entry refuses more folds than groups with the number of groups", {
  data <- data.frame(g = c(1, 1, 2, 3, 3, 3), s = c(0, 1, 0, 1, 1, 0))
  counts <- aggregate(n ~ g + s, data = transform(data, n = 1), FUN = sum)
  entries <- list(
    vector = quote(stratified_group_folds(data$s, data$g, k = 4)),
    variables = quote(stratified_group_folds(data["s"], data$g, k = 4)),
    shuffled = quote(stratified_group_folds(data$s, data$g, k = 4, shuffle = TRUE)),
    counts = quote(stratified_group_folds_counts(counts, g, s, n, k = 4)),
    repeated = quote(repeated_group_folds(data$s, data$g, k = 4, repeats = 1)),
    repeats = quote(repeated_group_folds(data$s, data$g, k = 4, repeats = 3))
  )
  if (requireNamespace("rsample", quietly = TRUE)) {
    entries$rset <- quote(stratified_group_vfold_cv(data, g, v = 4, strata = s))
  }
  if (requireNamespace("mlr3", quietly = TRUE)) {
    task <- mlr3::as_task_classif(transform(data, s = factor(s)), target = "s")
    task$set_col_roles("g", roles = "group")
    task$set_col_roles("s", add_to = "stratum")
    entries$mlr3 <- quote(mlr3::rsmp("stratified_group_cv", folds = 4)$instantiate(task))
  }
  for (name in names(entries)) {
    expect_too_few_groups(eval(entries[[name]]),
                          switch(name, rset = "v", mlr3 = "folds", "k"), info = name)
  }
  # as many folds as groups is leave-one-group-out, without a warning
  expect_silent(folds <- stratified_group_folds(data$s, data$g, k = 3))
  expect_identical(folds, c(1L, 1L, 2L, 3L, 3L, 3L))
})

test_on_databases("the database entry refuses more folds than groups and leaves no table", {
  data <- data.frame(g = c(1, 1, 2, 3, 3, 3), s = c(0, 1, 0, 1, 1, 0))
  DBI::dbWriteTable(con, "quorvel_bounds_rows", data, temporary = TRUE)
  table <- dplyr::tbl(con, "quorvel_bounds_rows")
  before <- DBI::dbListTables(con)
  expect_too_few_groups(stratified_group_folds_db(table, g, s, k = 4, collect = TRUE))
  expect_too_few_groups(stratified_group_folds_db(table, g, s, k = 4))
  expect_setequal(DBI::dbListTables(con), before)
})
