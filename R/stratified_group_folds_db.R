#' Stratified group folds for a table in a database or on Spark
#'
#' The folds of [stratified_group_folds()] for data that stay where they are:
#' a lazy table of dbplyr (a table of any DBI back end, such as PostgreSQL,
#' DuckDB or SQLite, or a Spark table of sparklyr). The engine counts the rows
#' of each group in each stratum in one aggregate query per stratification
#' variable; only these counts are collected into R, where the groups are
#' placed; the resulting group -> fold table is made in the same database,
#' ready to be joined to the rows there.
#'
#' Wherever R and the database tell the same groups apart, each group gets
#' exactly the fold that [stratified_group_folds()] gives it on the collected
#' rows, with the same `method`, and with `shuffle = TRUE`
#' after the same [set.seed()]. The labels are ordered as there: by their
#' sorted values as the back end returns them (character values in the C
#' locale, 64-bit integers by value).
#'
#' Which rows form one group is the database's decision, made by its own
#' `GROUP BY`: under a case-insensitive collation (SQLite's
#' `COLLATE NOCASE`, a non-deterministic ICU collation in PostgreSQL) `"a"`
#' and `"A"` are one group, and a value R would read back rounded (a
#' `numeric` of 30 digits) stays a group of its own. The table written is
#' made inside the database from the counted groups: its group column has
#' the type of the data's column (`char(n)`, `uuid`, an array, ...) and, in
#' PostgreSQL, its collation, so that `dplyr::left_join(data, folds)` gives
#' every row exactly one fold. (SQLite drops the collation from a table made
#' by a query, and compares with the collation of the left operand: keep
#' `data` on the left of the join, as in that call.)
#'
#' Several columns in `strata` are several stratification variables, each
#' balanced on its own (see [stratified_group_folds()]): the database counts
#' the rows of each group in each stratum of one variable at a time, never
#' the combinations of their values. For one joint stratum of several
#' columns, make it a column first (`dplyr::mutate()` with `paste()`).
#'
#' The queries run on `data` read it; the database keeps nothing but the
#' result table, a temporary table (it lasts as long as the connection) with
#' an index on the group column where the back end has indexes. On the way
#' the counts and the fold of each group pass through two temporary tables,
#' dropped again before the call returns. All writing
#' happens in one unit: inside a transaction of the caller a savepoint
#' (PostgreSQL and SQLite), so that a failure undoes only this call's work and
#' the caller's transaction goes on; outside one, in PostgreSQL, a
#' transaction of its own; elsewhere the tables made are dropped again. A
#' failure of the database is an error of class `quorvel_database_error`
#' that names the step that failed. On Spark, which has no indexes, the
#' result is a temporary view of the session, written from the labels as
#' Spark returned them. With `collect = TRUE` nothing is written at all.
#'
#' Rows with a missing (`NULL`) group or stratum are refused, as
#' [stratified_group_folds()] refuses missing values, and so is `NaN`; the
#' error says how many rows there are. Filter them out first if they should
#' be left out. A SQLite column holding values of several types (`1`, `2`,
#' `"x"`) is refused as well: R would read `"x"` back as `0`.
#'
#' @param data A lazy table: a `tbl_lazy` of dbplyr, such as `dplyr::tbl(con,
#'   "visits")` or a query built on it, or a `tbl_spark` of sparklyr.
#' @param group,strata The columns of `data` holding the group and the
#'   stratum of each row, each as a bare name (`patient`) or a string
#'   (`"patient"`). A bare name is looked up among the columns first, then as
#'   a variable holding a column name. Any column name works, however it is
#'   spelled: the back end quotes it. `strata` may name several columns
#'   (`c(status, sex)`, or a character vector of names), each a
#'   stratification variable.
#' @param k The number of folds, a whole number from 2 to the number of
#'   groups: more folds than groups is an error that says how many groups
#'   there are.
#' @param ... Passed on to the placement: `method` (`"balance"` or
#'   `"greedy"`), `shuffle`, `refine` and `size_tolerance`, as in
#'   [stratified_group_folds()].
#' @param name The name of the result table; by default a new name starting
#'   with `quorvel_folds_` and ending in characters that differ between
#'   sessions. A table of that name must not exist yet (in SQLite
#'   compared as SQLite compares names, without regard to the case of ASCII
#'   letters, and not starting with `sqlite_`, which SQLite keeps for itself).
#'   In PostgreSQL no relation of that name (table, view, materialized view,
#'   sequence, index, foreign table) may be on the search path, as the new
#'   temporary table would hide it, nor a type (an enum, a domain, a range)
#'   in the session's temporary schema, and the name must fit the limit of 63
#'   bytes.
#' @param collect If `TRUE`, return the group -> fold table as a local data
#'   frame instead of writing it into the database. Refused where the counts
#'   show that R's labels and the database's groups differ (see Details):
#'   such a table could not be matched to the rows by label.
#' @param index Whether the result table gets an index on the group column.
#'   `NULL` (the default) makes one where the back end is known to index
#'   any column (PostgreSQL, SQLite and DuckDB) and none elsewhere
#'   (warehouses such as Redshift, Snowflake or BigQuery have no
#'   `CREATE INDEX`, nor has Spark; MySQL needs a prefix length for text). In
#'   PostgreSQL the index is a hash index, named by the server, so that labels
#'   of any length can be indexed; a group column of a type without one
#'   (`money`, say) is refused before any work.
#' @param breaks The number of bins into which a numeric `strata` column
#'   with more than five distinct values is cut at its quantiles, with a
#'   message, as [stratified_group_folds()] cuts the rows' strata (the
#'   quantiles of the rows, computed from the counts): with several `strata`
#'   columns, every such column, as the columns of a data frame; a single
#'   `strata` column only when its numbers are not all whole, as a single
#'   vector.
#' @return A table with one row per group: the group column (under its name
#'   in `data`, with its values and type) and `fold`, an integer from 1 to
#'   `k`. A lazy table on the connection of `data`, or with `collect = TRUE` a
#'   data frame in the order of the group labels.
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
#' # Several stratification variables, each balanced on its own
#' folds <- stratified_group_folds_db(colon, id, c(status, sex, rx), k = 5)
#'
#' DBI::dbDisconnect(con)
stratified_group_folds_db <- function(data, group, strata, k = 5, ..., name = NULL,
                                      collect = FALSE, index = NULL, breaks = 4) {
  call <- sys.call()
  if (!inherits(data, "tbl_lazy")) {
    abort_argument(sprintf("`data` must be a lazy table of dbplyr or sparklyr, not %s; for data in memory use `stratified_group_folds()`.",
                           describe_value(data)), call)
  }
  env <- parent.frame()
  columns <- colnames(data)
  group <- column_argument(substitute(group), env, columns, "group", "data", call)
  strata <- strata_column_arguments(substitute(strata), env, columns, call)
  check_group_not_fold(group, "data", call)
  k <- check_fold_count(k, call)
  options <- placement_options(list(...), call)
  name <- check_table_name(name, call)
  collect <- check_flag(collect, "collect", call)
  con <- dbplyr::remote_con(data)
  spark <- inherits(data, "tbl_spark")
  index <- check_index(index, con, spark, call)
  breaks <- check_breaks(breaks, Inf, call)  # bounded by the rows once counted

  queries <- lapply(strata, function(s) engine_cells_query(data, group, s))
  columns <- list(group = group, strata = strata)
  if (!collect && !spark) {
    return(write_database_folds(con, queries, columns, k, options, breaks, name, index,
                                call))
  }
  placed <- reading_unit(con, spark, call, {
    cells <- collect_cells_of(queries, columns, call)
    place_database_groups(cells, columns, k, options, breaks, call)
  })
  check_labels_tell_groups_apart(placed, group, collect, call)
  table <- fold_table(ordered_groups(placed), group)
  if (collect) return(table)
  write_spark_folds(con, table, name, call)
}

# `strata`: one column, or several, each a stratification variable balanced
# on its own: `c(site, sex)`, `c("site", "sex")` or a variable holding names.
strata_column_arguments <- function(expr, env, columns, call) {
  one <- function(x) column_argument(x, env, columns, "strata", "data", call)
  if (is.call(expr) && identical(expr[[1L]], as.name("c")) && length(expr) > 1L) {
    names <- vapply(as.list(expr)[-1L], one, character(1L))
  } else {
    value <- if (is.call(expr)) {
      eval(expr, env)
    } else if (is.name(expr) && nzchar(as.character(expr)) &&
               !as.character(expr) %in% columns && exists(as.character(expr), envir = env)) {
      get(as.character(expr), envir = env)
    }
    names <- if (is.character(value) && length(value) > 1L) {
      vapply(value, one, character(1L))
    } else {
      one(expr)
    }
  }
  names <- unname(names)
  if (anyDuplicated(names)) {
    abort_argument(sprintf("`strata` names column `%s` twice.", names[anyDuplicated(names)]),
                   call)
  }
  names
}

# NULL: an index where the back end has CREATE INDEX.
check_index <- function(index, con, spark, call) {
  if (is.null(index)) return(!spark && index_supported(con))
  index <- check_flag(index, "index", call)
  if (index && spark) {
    abort_argument("`index` must be FALSE or NULL on Spark, which has no indexes.", call)
  }
  index
}

# The groups in the order of their labels in R, each with its fold.
ordered_groups <- function(placed) {
  by_label <- order(placed$engine)
  list(group = placed$label[by_label], fold = placed$fold[by_label])
}

# A table of R's labels (a local one, or Spark's, written from them) is
# matched to the rows by label: it must tell the database's groups apart,
# and hold each group under one label.
check_labels_tell_groups_apart <- function(placed, group, collect, call) {
  problem <- if (placed$merged) {
    "R reads some of its groups, which the database tells apart, as one value (numbers beyond the precision of doubles, say)"
  } else if (placed$split) {
    "the database counts values as one group that R tells apart (as a case-insensitive collation does with \"a\" and \"A\")"
  }
  if (is.null(problem)) return(invisible())
  if (collect) {
    abort_argument(sprintf("`collect = TRUE` can't give a table that matches the rows of `data` in R by column `%s`: %s. Leave `collect` FALSE to get the table in the database, joined by the database's own equality.",
                           group, problem), call)
  }
  abort_argument(sprintf("The folds can't be written back as a table of labels that matches the rows of `data` by column `%s`: %s. Cast the column to a type that R reads exactly (a string) first.",
                         group, problem), call)
}

# Reads in a unit of work that writes nothing, so that a failure of the
# query leaves a transaction of the caller as it was.
reading_unit <- function(con, spark, call, code) {
  if (spark) return(code)
  unit <- open_write_unit(con, call)
  done <- FALSE
  on.exit(if (!done) unit$rollback(), add = TRUE)
  value <- code
  unit$commit()
  done <- TRUE
  value
}
