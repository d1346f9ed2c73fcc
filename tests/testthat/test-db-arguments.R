# Argument errors of the two entries that start from tables: each names the
# argument, and a missing column by its name.

test_that("argument errors of the database entry name the argument or the column", {
  con <- connect_database("SQLite")
  data <- lazy_table(con, data.frame(patient = c(1, 1, 2), class = c("a", "b", "a"),
                                     fold = 1:3))
  column <- "visit"
  cases <- list(
    list(quote(stratified_group_folds_db(data, visit, class)),
         "Column `visit` (`group`) not found in `data`."),
    list(quote(stratified_group_folds_db(data, patient, "klass")),
         "Column `klass` (`strata`) not found in `data`."),
    list(quote(stratified_group_folds_db(data, column, class)),
         "Column `visit` (`group`) not found in `data`."),
    list(quote(stratified_group_folds_db(data, patient)),
         "`strata` must name a column of `data`."),
    list(quote(stratified_group_folds_db(data, 1, class)),
         "`group` must be a column name (a bare name or a string), not `1`."),
    list(quote(stratified_group_folds_db(data, fold, class)),
         "The group column of `data` can't be called `fold`"),
    list(quote(stratified_group_folds_db(data.frame(patient = 1), patient, class)),
         "`data` must be a lazy table of dbplyr or sparklyr, not a data frame"),
    list(quote(stratified_group_folds_db(data, patient, class, k = 1)),
         "`k` must be a whole number of at least 2, not `1`."),
    list(quote(stratified_group_folds_db(data, patient, class, 2, "greedy")),
         "Arguments in `...` must be named"),
    list(quote(stratified_group_folds_db(data, patient, class, repeats = 2)),
         "`...` passes only `method`, `shuffle`, `refine` and `size_tolerance` on, not `repeats`."),
    list(quote(stratified_group_folds_db(data, patient, class, size_tolerance = 0)),
         "`size_tolerance` must be a number from 0.01 to Inf, not `0`."),
    list(quote(stratified_group_folds_db(data, patient, class, refine = 1)),
         "`refine` must be TRUE or FALSE, not `1`."),
    list(quote(stratified_group_folds_db(data, patient, class, method = "best")),
         "`method` must be one of \"balance\" or \"greedy\", not `\"best\"`."),
    list(quote(stratified_group_folds_db(data, patient, class, shuffle = NA)),
         "`shuffle` must be TRUE or FALSE, not `NA`."),
    list(quote(stratified_group_folds_db(data, patient, class, name = c("a", "b"))),
         "`name` must be NULL or a table name (a string), not a character vector of length 2."),
    list(quote(stratified_group_folds_db(data, patient, class, collect = "yes")),
         "`collect` must be TRUE or FALSE, not `\"yes\"`."),
    list(quote(stratified_group_folds_db(dplyr::filter(data, patient > 5), patient, class)),
         "`data` must have at least one row.")
  )
  for (case in cases) {
    expect_error(eval(case[[1L]]), case[[2L]], fixed = TRUE, class = "quorvel_error",
                 info = deparse(case[[1L]]))
  }
  # A variable naming a column is used when no column has the variable's name.
  column <- "patient"
  expect_identical(names(stratified_group_folds_db(data, column, class, k = 2,
                                                   collect = TRUE)),
                   c("patient", "fold"))
})

test_that("argument errors of the counts entry name the argument or the column", {
  counts <- data.frame(patient = c(1, 1, 2), class = c("a", "b", "a"), n = c(2, 1, 3))
  with_n <- function(n) {
    counts$n <- n
    counts
  }
  cases <- list(
    list(quote(stratified_group_folds_counts(as.list(counts), patient, class, n)),
         "`counts` must be a data frame, not a list."),
    list(quote(stratified_group_folds_counts(counts, patient, class, size)),
         "Column `size` (`n`) not found in `counts`."),
    list(quote(stratified_group_folds_counts(with_n(c(2, -1, 3)), patient, class, n)),
         "Column `n` (`n`) of `counts` must hold whole numbers of at least zero; row 2 is -1."),
    list(quote(stratified_group_folds_counts(with_n(c(2, 1.5, 3)), patient, class, n)),
         "row 2 is 1.5."),
    list(quote(stratified_group_folds_counts(with_n(c(2, NA, 3)), patient, class, n)),
         "row 2 is NA."),
    list(quote(stratified_group_folds_counts(with_n(c("2", "1", "3")), patient, class, n)),
         "Column `n` (`n`) of `counts` must be numeric, not a character vector of length 3."),
    list(quote(stratified_group_folds_counts(with_n(0), patient, class, n)),
         "Column `n` (`n`) of `counts` must count at least one observation."),
    list(quote(stratified_group_folds_counts(transform(counts, class = c("a", NA, NA)),
                                             patient, class, n)),
         "Column `class` (`strata`) is missing in 2 rows of `counts`."),
    list(quote(stratified_group_folds_counts(counts, patient, class, n, shuffle = 1)),
         "`shuffle` must be TRUE or FALSE, not `1`.")
  )
  for (case in cases) {
    expect_error(eval(case[[1L]]), case[[2L]], fixed = TRUE, class = "quorvel_error",
                 info = deparse(case[[1L]]))
  }
  # a missing label in an empty cell does no harm
  expect_identical(
    stratified_group_folds_counts(rbind(counts, data.frame(patient = NA, class = "a", n = 0)),
                                  patient, class, n, k = 2),
    stratified_group_folds_counts(counts, patient, class, n, k = 2))
})

test_that("more folds than groups are refused as stratified_group_folds() refuses them", {
  counts <- data.frame(g = c("x", "y"), s = 1, n = 3)
  expect_error(stratified_group_folds_counts(counts, g, s, n, k = 3),
               "`k` must be at most the number of groups (2), not 3",
               fixed = TRUE, class = "quorvel_error")
  expect_identical(stratified_group_folds_counts(counts, g, s, n, k = 2)$fold, 1:2)
})
