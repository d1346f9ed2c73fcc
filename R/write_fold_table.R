# Writing the group -> fold table into the database (or Spark session) that
# holds the data, through dplyr's copy_to(), which quotes the names with the
# back end's rules. The table is temporary and indexed on the group column
# for the join back to the rows (sparklyr's copy_to() ignores the index).

# Returns the table as a lazy table. Nothing else is written, and when the
# writing fails, the table is dropped again.
write_fold_table <- function(con, table, name, call) {
  if (is.null(name)) {
    name <- unused_table_name(con)
  } else if (table_exists(con, name)) {
    abort_argument(sprintf("`name` must be the name of a new table; `%s` already exists.",
                           name), call)
  }
  written <- FALSE
  on.exit(if (!written) drop_table_if_exists(con, name), add = TRUE)
  # No ANALYZE: on some back ends (SQLite) it writes tables of statistics.
  # No transaction of copy_to()'s own, which would fail inside one of the
  # caller's; the on.exit() above cleans up instead.
  result <- dplyr::copy_to(con, table, name, temporary = TRUE,
                           indexes = list(names(table)[[1L]]), analyze = FALSE,
                           in_transaction = FALSE)
  written <- TRUE
  result
}

check_table_name <- function(name, call) {
  if (!is.null(name) && (!is.character(name) || length(name) != 1L || is.na(name) ||
                         !nzchar(name))) {
    abort_argument(sprintf("`name` must be NULL or a table name (a string), not %s.",
                           describe_value(name)), call)
  }
  name
}

# Names of result tables: numbered in the session, skipping names in use.
# No random numbers are drawn, so the names leave set.seed() streams alone.
table_counter <- new.env(parent = emptyenv())
table_counter$last <- 0L

unused_table_name <- function(con) {
  repeat {
    table_counter$last <- table_counter$last + 1L
    name <- sprintf("quorvel_folds_%03d", table_counter$last)
    if (!table_exists(con, name)) return(name)
  }
}

table_exists <- function(con, name) {
  DBI::dbExistsTable(con, name)
}

drop_table_if_exists <- function(con, name) {
  try(if (table_exists(con, name)) DBI::dbRemoveTable(con, name), silent = TRUE)
}
