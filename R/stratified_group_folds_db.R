#' Stratified group folds for a table in a database or on Spark
#'
#' The folds of [stratified_group_folds()] for data that stay where they are:
#' a lazy table of dbplyr (a table of any DBI back end, such as PostgreSQL,
#' DuckDB or SQLite, or a Spark table of sparklyr). The engine counts the rows
#' of each group in each stratum in one aggregate query; only these counts are
#' collected into R, where the groups are placed; the resulting group -> fold
#' table goes back into the same database, ready to be joined to the rows
#' there.
#'
#' Each group gets exactly the fold that [stratified_group_folds()] gives it
#' on the collected rows, with the same `method`, and with `shuffle = TRUE`
#' after the same [set.seed()]. The labels are recoded as there: from their
#' sorted distinct values as the back end returns them (character values in
#' the C locale, 64-bit integers by value). Which values count as one label is
#' the engine's decision, though: a case-insensitive collation, for one, puts
#' `"a"` and `"A"` into one group.
#'
#' The only query run on `data` reads it; nothing is written to the database
#' but the result table. The table is temporary (it lasts as long as the
#' connection), has an index on the group column, and is dropped again if
#' writing it fails. On Spark, which has no indexes, it is a temporary view
#' of the session. With `collect = TRUE` nothing is written at all.
#'
#' Rows with a missing (`NULL`) group or stratum are refused, as
#' [stratified_group_folds()] refuses missing values; the error says how many
#' rows there are. Filter them out first if they should be left out.
#'
#' @param data A lazy table: a `tbl_lazy` of dbplyr, such as `dplyr::tbl(con,
#'   "visits")` or a query built on it, or a `tbl_spark` of sparklyr.
#' @param group,strata The columns of `data` holding the group and the
#'   stratum of each row, each as a bare name (`patient`) or a string
#'   (`"patient"`). A bare name is looked up among the columns first, then as
#'   a variable holding a column name. Any column name works, however it is
#'   spelled: the back end quotes it.
#' @param k The number of folds, a whole number of at least 2. With more folds
#'   than groups a warning is given and some folds stay empty.
#' @param ... Passed on to the placement: `method` (`"balance"` or
#'   `"greedy"`) and `shuffle`, as in [stratified_group_folds()].
#' @param name The name of the result table; by default a new name starting
#'   with `quorvel_folds_`. A table of that name must not exist yet.
#' @param collect If `TRUE`, return the group -> fold table as a local data
#'   frame instead of writing it into the database.
#' @return A table with one row per group: the group column (under its name
#'   in `data`, with its values) and `fold`, an integer from 1 to `k`. A lazy
#'   table on the connection of `data`, or with `collect = TRUE` a data frame
#'   in the order of the group labels.
#' @seealso [stratified_group_folds_counts()] for counts made elsewhere,
#'   [fold_balance()] to check the folds.
#' @export
#' @examplesIf requireNamespace("RSQLite", quietly = TRUE) && requireNamespace("dbplyr", quietly = TRUE)
#' con <- DBI::dbConnect(RSQLite::SQLite(), ":memory:")
#' colon <- dplyr::copy_to(con, survival::colon, "colon")
#'
#' # A temporary table of patient id -> fold, made in the database
#' folds <- stratified_group_folds_db(colon, id, status, k = 5)
#' folds
#'
#' # Joined back in the database: every record gets its patient's fold
#' colon_folds <- dplyr::left_join(colon, folds, by = "id")
#' dplyr::count(colon_folds, fold, status)
#'
#' # The same folds as from the rows in memory
#' local <- stratified_group_folds_db(colon, "id", "status", k = 5, collect = TRUE)
#' rows <- survival::colon
#' identical(local$fold[match(rows$id, local$id)],
#'           stratified_group_folds(rows$status, rows$id, k = 5))
#'
#' DBI::dbDisconnect(con)
stratified_group_folds_db <- function(data, group, strata, k = 5, ..., name = NULL,
                                      collect = FALSE) {
  call <- sys.call()
  if (!inherits(data, "tbl_lazy")) {
    abort_argument(sprintf("`data` must be a lazy table of dbplyr or sparklyr, not %s; for data in memory use `stratified_group_folds()`.",
                           describe_value(data)), call)
  }
  env <- parent.frame()
  columns <- colnames(data)
  group <- column_argument(substitute(group), env, columns, "group", "data", call)
  strata <- column_argument(substitute(strata), env, columns, "strata", "data", call)
  check_group_not_fold(group, "data", call)
  k <- check_fold_count(k, call)
  options <- placement_options(list(...), call)
  name <- check_table_name(name, call)
  collect <- check_flag(collect, "collect", call)

  cells <- engine_cells(data, group, strata)
  if (length(cells$n) == 0L) {
    abort_argument("`data` must have at least one row.", call)
  }
  check_cell_labels(list(group = cells$group, strata = cells$stratum),
                    c(group = group, strata = strata), cells$n, "data", call)
  folds <- folds_of_cells(cells$group, cells$stratum, cells$n, k, options, call)
  table <- fold_table(folds, group)
  if (collect) return(table)
  write_fold_table(dbplyr::remote_con(data), table, name, call)
}
