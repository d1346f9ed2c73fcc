# Names reach the SQL only quoted by the back end; the data are only read;
# the result table is the one thing written, and a failed write leaves
# nothing behind.

hostile <- c(group = "patient\"; DROP TABLE plain; --", strata = "select",
             table = "rows'); DROP TABLE plain; --", result = "folds\" (fold) ; --")

test_on_databases("quotes, semicolons and keywords in names change nothing but the names", {
  rows <- tie_rows()
  plain <- stratified_group_folds_db(lazy_table(con, rows, "plain"), group, stratum,
                                     k = 3, collect = TRUE)
  renamed <- stats::setNames(rows, hostile[c("group", "strata")])
  data <- lazy_table(con, renamed, hostile[["table"]])
  before <- DBI::dbListTables(con)

  result <- stratified_group_folds_db(data, hostile[["group"]], hostile[["strata"]],
                                      k = 3, name = hostile[["result"]])
  expect_identical(colnames(result), c(hostile[["group"]], "fold"))
  collected <- as.data.frame(dplyr::collect(result))
  expect_identical(collected$fold[match(plain$group, collected[[1L]])], plain$fold)
  expect_setequal(DBI::dbListTables(con), c(before, hostile[["result"]]))
  expect_identical(nrow(DBI::dbReadTable(con, "plain")), nrow(rows))
  expect_identical(nrow(DBI::dbReadTable(con, hostile[["table"]])), nrow(rows))
  # the same column as a bare name
  expect_identical(
    stratified_group_folds_db(data, `patient"; DROP TABLE plain; --`, select, k = 3,
                              collect = TRUE),
    stats::setNames(plain, c(hostile[["group"]], "fold")))
})

test_on_databases("a failed write drops the half-made tables and leaves the rest alone", {
  data <- lazy_table(con, tie_rows())
  before <- DBI::dbListTables(con)
  # An index that fails (as one would on a full disk) in SQLite; in
  # PostgreSQL a statement that fails aborts the transaction: each fails
  # after the intermediate tables were written.
  if (inherits(con, "SQLiteConnection")) {
    call <- quote(with_failing_index(
      stratified_group_folds_db(data, group, stratum, k = 3, name = "result")))
  } else {
    local_internal("create_group_index", function(con, ...) {
      DBI::dbExecute(con, "SELECT * FROM quorvel_no_such_table")
    })
    call <- quote(stratified_group_folds_db(data, group, stratum, k = 3, name = "result"))
  }
  expect_error(eval(call), "while indexing the group column of the result table",
               fixed = TRUE, class = "quorvel_database_error")
  expect_setequal(DBI::dbListTables(con), before)
  expect_false(DBI::dbExistsTable(con, "result"))
})

test_on_databases("existing tables are refused as a name, and collect = TRUE writes nothing", {
  data <- lazy_table(con, tie_rows())
  before <- DBI::dbListTables(con)
  expect_error(stratified_group_folds_db(data, group, stratum, name = "rows"),
               "`name` must be the name of a new table; `rows` already exists.",
               fixed = TRUE, class = "quorvel_error")
  stratified_group_folds_db(data, group, stratum, k = 3, collect = TRUE)
  expect_setequal(DBI::dbListTables(con), before)
  expect_identical(nrow(DBI::dbReadTable(con, "rows")), nrow(tie_rows()))
})

test_that("SQLite's reserved names are refused before any work", {
  con <- connect_database("SQLite")
  data <- lazy_table(con, tie_rows())
  before <- DBI::dbListTables(con)
  local_internal("collect_engine_cells", function(...) stop("counted"))
  for (name in c("sqlite_folds", "SQLITE_x")) {
    expect_error(stratified_group_folds_db(data, group, stratum, k = 3, name = name),
                 sprintf("`name` must not begin with \"sqlite_\", which SQLite keeps for its own tables; `%s` does.", name),
                 fixed = TRUE, class = "quorvel_error")
  }
  expect_setequal(DBI::dbListTables(con), before)
})

test_that("every kind of PostgreSQL relation on the search path is refused as a name", {
  con <- connect_database("PostgreSQL")
  data <- lazy_table(con, tie_rows())
  DBI::dbExecute(con, "CREATE TEMPORARY SEQUENCE quorvel_taken_sequence")
  DBI::dbExecute(con, "CREATE INDEX quorvel_taken_index ON rows (stratum)")
  DBI::dbExecute(con, "CREATE MATERIALIZED VIEW \"Quorvel taken view\" AS SELECT 1 AS x")
  withr::defer(DBI::dbExecute(con, "DROP MATERIALIZED VIEW \"Quorvel taken view\""))
  for (name in c("quorvel_taken_sequence", "quorvel_taken_index", "Quorvel taken view")) {
    expect_error(stratified_group_folds_db(data, group, stratum, k = 3, name = name),
                 sprintf("`name` must be the name of a new table; `%s` already exists.", name),
                 fixed = TRUE, class = "quorvel_error")
  }
  # The names compare exactly: another case is another name.
  result <- stratified_group_folds_db(data, group, stratum, k = 3,
                                      name = "quorvel taken view")
  expect_identical(nrow(dplyr::collect(result)), 30L)
})

test_on_databases("NULL groups and strata are refused, counting the rows", {
  rows <- data.frame(g = c(1, NA, 2, NA, 3, 3), s = c("a", "b", NA, "b", "a", "b"))
  data <- lazy_table(con, rows)
  expect_error(stratified_group_folds_db(data, g, s, k = 2),
               "Column `g` (`group`) is missing in 2 rows of `data`.",
               fixed = TRUE, class = "quorvel_error")
  expect_error(stratified_group_folds_db(data, "s", "s", k = 2),
               "Column `s` (`group`) is missing in 1 row of `data`.",
               fixed = TRUE, class = "quorvel_error")
  # NaN is a value of its own, not a NULL, and is named as such (SQLite
  # stores NaN as NULL).
  if (inherits(con, "PqConnection")) {
    nan <- dplyr::mutate(data, g = dplyr::sql("COALESCE(g, 'NaN'::float8)"))
    expect_error(stratified_group_folds_db(nan, g, s, k = 2),
                 "Column `g` (`group`) is NaN (not a number) in 2 rows of `data`",
                 fixed = TRUE, class = "quorvel_error")
  }
  filtered <- dplyr::filter(data, !is.na(g), !is.na(s))
  expect_identical(stratified_group_folds_db(filtered, g, s, k = 2, collect = TRUE)$g,
                   c(1, 3))
})

test_that("a PostgreSQL type of the name is refused before any work", {
  con <- connect_database("PostgreSQL")
  data <- lazy_table(con, tie_rows())
  # Types that are no relation; the temporary table's row type would take
  # the name in the session's temporary schema.
  DBI::dbExecute(con, "CREATE TYPE pg_temp.quorvel_enum AS ENUM ('a')")
  DBI::dbExecute(con, "CREATE DOMAIN pg_temp.quorvel_domain AS integer")
  DBI::dbExecute(con, paste("CREATE TYPE pg_temp.quorvel_range AS RANGE (subtype = float8,",
                            "multirange_type_name = pg_temp.quorvel_multirange)"))
  before <- DBI::dbListTables(con)
  local_internal("collect_engine_cells", function(...) stop("counted"))
  for (name in c("quorvel_enum", "quorvel_domain", "quorvel_range", "quorvel_multirange")) {
    expect_error(stratified_group_folds_db(data, group, stratum, k = 3, name = name),
                 sprintf("`name` must be the name of a new table; `%s` already exists.", name),
                 fixed = TRUE, class = "quorvel_error")
  }
  expect_setequal(DBI::dbListTables(con), before)
})

test_that("default names differ between concurrent sessions", {
  skip_if_not_installed("RSQLite")
  code <- paste("con <- DBI::dbConnect(RSQLite::SQLite(), ':memory:');",
                "cat(quorvel:::unused_table_name(con, 'quorvel_folds'))")
  rscript <- file.path(R.home("bin"), "Rscript")
  names <- vapply(1:2, function(i) system2(rscript, c("-e", shQuote(code)), stdout = TRUE),
                  character(1L))
  expect_match(names, "^quorvel_folds_[0-9a-f]+$")
  expect_false(names[[1L]] == names[[2L]])
  # No random numbers of R are drawn for a name.
  set.seed(1)
  seed <- .Random.seed
  con <- connect_database("SQLite")
  quorvel:::unused_table_name(con, "quorvel_folds")
  expect_identical(.Random.seed, seed)
})

test_that("SQLite finds each group's fold by its number, in one scan of the cells", {
  con <- connect_database("SQLite")
  data <- lazy_table(con, tie_rows())
  plan <- new.env()
  original <- quorvel:::fold_table_query
  local_internal("fold_table_query", function(cells, ids, group_name) {
    query <- original(cells, ids, group_name)
    plan$detail <- DBI::dbGetQuery(con, paste("EXPLAIN QUERY PLAN",
                                              dbplyr::sql_render(query)))$detail
    query
  })
  stratified_group_folds_db(data, group, stratum, k = 3)
  # An automatic index over the cells would be searched once per group.
  expect_true(any(grepl("^SEARCH (TABLE )?[^ ]+ USING INTEGER PRIMARY KEY", plan$detail)))
  expect_false(any(grepl("AUTOMATIC", plan$detail)))
})
