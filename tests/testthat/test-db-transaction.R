# A call inside the caller's transaction undoes only its own work when it
# fails: the caller's transaction goes on, and the caller's rows are
# committed with it. (In PostgreSQL a failed statement aborts the whole
# transaction, whose COMMIT then silently rolls back.)

# Calls that fail at different steps, each with the class of its error.
failing_calls <- function(con) {
  if (inherits(con, "SQLiteConnection")) {
    return(list(
      # an index that fails: after the counts and the result were written
      list(quote(with_failing_index(stratified_group_folds_db(data, group, stratum, k = 3))),
           "quorvel_database_error"),
      # SQLite reserves the names sqlite_*: refused before the work
      list(quote(stratified_group_folds_db(data, group, stratum, k = 3,
                                           name = "sqlite_folds")),
           "quorvel_error")))
  }
  list(
    # no hash index for bit strings: fails after the result table was made
    list(quote(stratified_group_folds_db(
           dplyr::mutate(data, group = dplyr::sql("CAST(\"group\" AS bit(8))::varbit")),
           group, stratum, k = 3)),
         "quorvel_database_error"),
    # a name the server would cut to 63 bytes: refused before the work
    list(quote(stratified_group_folds_db(data, group, stratum, k = 3,
                                         name = strrep("n", 64))),
         "quorvel_error"),
    # a query that fails in the database while counting
    list(quote(stratified_group_folds_db(
           dplyr::mutate(data, group = dplyr::sql("1 / (\"group\" - \"group\")")),
           group, stratum, k = 3, collect = TRUE)),
         "quorvel_error"))
}

test_on_databases("a failing call in the caller's transaction leaves the caller's rows to commit", {
  data <- lazy_table(con, tie_rows())
  DBI::dbExecute(con, "CREATE TEMPORARY TABLE mine (x INTEGER)")
  for (case in failing_calls(con)) {
    before <- DBI::dbListTables(con)
    DBI::dbBegin(con)
    DBI::dbExecute(con, "INSERT INTO mine VALUES (1)")
    expect_error(eval(case[[1L]]), class = case[[2L]], info = deparse(case[[1L]]))
    DBI::dbExecute(con, "INSERT INTO mine VALUES (2)")
    DBI::dbCommit(con)
    expect_identical(as.numeric(DBI::dbGetQuery(con, "SELECT x FROM mine ORDER BY x")$x),
                     c(1, 2), info = deparse(case[[1L]]))
    expect_setequal(DBI::dbListTables(con), before)
    DBI::dbExecute(con, "DELETE FROM mine")
  }
})

test_on_databases("a call that succeeds in the caller's transaction is committed with it", {
  data <- lazy_table(con, tie_rows())
  DBI::dbExecute(con, "CREATE TEMPORARY TABLE mine (x INTEGER)")
  DBI::dbBegin(con)
  DBI::dbExecute(con, "INSERT INTO mine VALUES (1)")
  folds <- stratified_group_folds_db(data, group, stratum, k = 3, name = "folds")
  # the longest name PostgreSQL keeps whole; the server names the index
  longest <- stratified_group_folds_db(data, group, stratum, k = 3, name = strrep("n", 63))
  DBI::dbCommit(con)
  expect_identical(as.character(dbplyr::remote_name(longest)), strrep("n", 63))
  expect_true(DBI::dbExistsTable(con, strrep("n", 63)))
  expect_identical(nrow(DBI::dbReadTable(con, "mine")), 1L)
  expect_identical(fold_of_rows(folds, tie_rows()$group),
                   stratified_group_folds(tie_rows()$stratum, tie_rows()$group, k = 3))
})

test_that("a read-only PostgreSQL session is refused before any work", {
  con <- connect_database("PostgreSQL")
  data <- lazy_table(con, tie_rows())
  DBI::dbExecute(con, "CREATE TEMPORARY TABLE mine (x INTEGER)")
  DBI::dbBegin(con)
  DBI::dbExecute(con, "INSERT INTO mine VALUES (1)")
  DBI::dbExecute(con, "SET TRANSACTION READ ONLY")
  expect_error(stratified_group_folds_db(data, group, stratum, k = 3),
               "the session is read-only", fixed = TRUE, class = "quorvel_database_error")
  # reading alone still works
  expect_identical(nrow(stratified_group_folds_db(data, group, stratum, k = 3,
                                                  collect = TRUE)), 30L)
  DBI::dbCommit(con)
  expect_identical(nrow(DBI::dbReadTable(con, "mine")), 1L)
})

test_that("labels longer than a B-tree index entry are indexed in PostgreSQL", {
  con <- connect_database("PostgreSQL")
  rows <- tie_rows()
  rows$group <- paste0(strrep("x", 3000), rows$group)
  data <- lazy_table(con, rows)
  folds <- stratified_group_folds_db(data, group, stratum, k = 3)
  expect_identical(fold_of_rows(folds, rows$group),
                   stratified_group_folds(rows$stratum, rows$group, k = 3))
})

test_that("a PostgreSQL transaction that failed already is named as the cause", {
  con <- connect_database("PostgreSQL")
  data <- lazy_table(con, tie_rows())
  # Lazy tables of every kind made before the failure: none asks the server
  # for its columns again before quorvel names the cause.
  forms <- list(data, dplyr::tbl(con, "rows"),
                dplyr::filter(dplyr::tbl(con, "rows"), group > 0L),
                dplyr::tbl(con, dplyr::sql("SELECT * FROM rows")))
  DBI::dbBegin(con)
  try(DBI::dbExecute(con, "SELECT 1 / 0"), silent = TRUE)
  for (lazy in forms) {
    for (collect in c(FALSE, TRUE)) {
      expect_error(stratified_group_folds_db(lazy, group, stratum, k = 3, collect = collect),
                   "the connection's transaction has failed already; roll it back",
                   fixed = TRUE, class = "quorvel_database_error")
    }
  }
  DBI::dbRollback(con)
  expect_identical(nrow(stratified_group_folds_db(data, group, stratum, k = 3,
                                                  collect = TRUE)), 30L)
})

test_that("a PostgreSQL group column without a hash index is refused before any work", {
  con <- connect_database("PostgreSQL")
  DBI::dbExecute(con, paste("CREATE TEMPORARY TABLE priced AS SELECT (i % 12)::money AS price,",
                            "i % 2 AS s FROM generate_series(1, 60) AS i"))
  data <- dplyr::tbl(con, "priced")
  before <- DBI::dbListTables(con)
  local_internal("collect_engine_cells", function(...) stop("counted"))
  expect_error(stratified_group_folds_db(data, price, s, k = 3),
               "The database can't index group column `price` (with `index = FALSE` the table is written without an index)",
               fixed = TRUE, class = "quorvel_database_error")
  expect_setequal(DBI::dbListTables(con), before)
})

test_that("a PostgreSQL role without temporary tables is refused before any work", {
  con <- connect_database("PostgreSQL")
  data <- lazy_table(con, tie_rows())
  database <- DBI::dbGetQuery(con, "SELECT current_database() AS name")$name
  role <- DBI::dbQuoteIdentifier(con, paste0("quorvel_no_temp_", Sys.getpid()))
  # all in a transaction of the test, rolled back at its end
  DBI::dbBegin(con)
  withr::defer(DBI::dbRollback(con))
  DBI::dbExecute(con, paste("CREATE ROLE", role))
  DBI::dbExecute(con, paste("REVOKE TEMPORARY ON DATABASE",
                            DBI::dbQuoteIdentifier(con, database), "FROM PUBLIC"))
  DBI::dbExecute(con, paste("GRANT SELECT ON rows TO", role))
  DBI::dbExecute(con, paste("SET LOCAL ROLE", role))
  local_internal("collect_engine_cells", function(...) stop("counted"))
  expect_error(stratified_group_folds_db(data, group, stratum, k = 3),
               "the user may not create temporary tables in this database. `collect = TRUE` returns them",
               fixed = TRUE, class = "quorvel_database_error")
})
