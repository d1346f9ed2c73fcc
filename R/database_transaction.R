# Everything stratified_group_folds_db() writes happens in one unit that a
# failure undoes as a whole, without touching the caller's own work:
#   * inside a transaction of the caller (PostgreSQL, SQLite): a savepoint,
#     so that a failed statement rolls back only to it and the caller's
#     transaction goes on (in PostgreSQL a failed statement would otherwise
#     abort the caller's transaction, and the caller's COMMIT would silently
#     roll back the caller's own rows);
#   * outside one (PostgreSQL): a transaction of its own;
#   * on other back ends: the tables made so far are dropped again.

# Returns list(commit = function(), rollback = function(), track = function(name)):
# commit() keeps the work, rollback() undoes it; both may be called once.
open_write_unit <- function(con, call) {
  if (is_postgres(con)) return(open_postgres_unit(con, call))
  if (inherits(con, "SQLiteConnection")) return(savepoint_unit(con))
  dropping_unit(con)
}

is_postgres <- function(con) {
  inherits(con, "PqConnection") && !inherits(con, "RedshiftConnection")
}

# PostgreSQL has no query that says whether a transaction block is open, and
# RPostgres knows only about the ones begun through DBI::dbBegin(). A
# savepoint answers reliably: it succeeds inside a block and fails outside
# one, where the failure aborts nothing.
open_postgres_unit <- function(con, call) {
  unit <- tryCatch(savepoint_unit(con), error = function(e) NULL)
  if (!is.null(unit)) return(unit)
  usable <- tryCatch({
    DBI::dbGetQuery(con, "SELECT 1")
    TRUE
  }, error = function(e) FALSE)
  if (!usable) {
    abort_database("starting to write", simpleError(paste0(
      "the connection's transaction has failed already; roll it back ",
      "(DBI::dbRollback()) before calling again")), call)
  }
  DBI::dbBegin(con)
  list(commit = function() DBI::dbCommit(con),
       rollback = function() try(DBI::dbRollback(con), silent = TRUE),
       track = function(name) invisible())
}

savepoint_counter <- new.env(parent = emptyenv())
savepoint_counter$last <- 0L

savepoint_unit <- function(con) {
  savepoint_counter$last <- savepoint_counter$last + 1L
  point <- DBI::dbQuoteIdentifier(con, sprintf("quorvel_write_%d", savepoint_counter$last))
  DBI::dbExecute(con, paste0("SAVEPOINT ", point))
  list(commit = function() DBI::dbExecute(con, paste0("RELEASE SAVEPOINT ", point)),
       rollback = function() try({
         DBI::dbExecute(con, paste0("ROLLBACK TO SAVEPOINT ", point))
         DBI::dbExecute(con, paste0("RELEASE SAVEPOINT ", point))
       }, silent = TRUE),
       track = function(name) invisible())
}

dropping_unit <- function(con) {
  made <- new.env(parent = emptyenv())
  made$tables <- list()
  list(commit = function() invisible(),
       rollback = function() {
         for (name in rev(made$tables)) drop_table_if_exists(con, name)
       },
       track = function(name) made$tables <- c(made$tables, list(name)))
}

# A failure of the database: a classed error that says which step failed,
# with the database's own message.
abort_database <- function(step, error, call, hint = NULL) {
  message <- sprintf("The database failed while %s: %s%s",
                     step, conditionMessage(error),
                     if (is.null(hint)) "" else paste0("\n", hint))
  abort_quorvel(message, call, "quorvel_database_error", parent = error)
}

# Runs `code`, turning a failure into abort_database(step).
database_step <- function(step, code, call, hint = NULL) {
  tryCatch(code, quorvel_error = function(e) stop(e),
           error = function(e) abort_database(step, e, call, hint))
}
