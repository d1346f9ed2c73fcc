# The written table joins back to the rows with the database's own equality:
# every row gets exactly one fold, whatever the collation or the type of the
# group column.

# Rows whose groups differ only in case, the lower-case ones in stratum x,
# the upper-case ones in y. `type` is the declaration of the group column.
write_case_rows <- function(con, type) {
  rows <- data.frame(g = rep(c("a", "A", "b", "B", "c", "C", "d", "D"), 5),
                     s = rep(c("x", "y"), 20))
  DBI::dbExecute(con, paste0("CREATE TEMPORARY TABLE cased (g ", type, ", s TEXT)"))
  DBI::dbAppendTable(con, "cased", rows)
  dplyr::tbl(con, "cased")
}

# The rows with their folds, joined in the database as the help shows.
joined_rows <- function(data, folds, by) {
  dplyr::collect(dplyr::left_join(data, folds, by = by))
}

case_insensitive_type <- function(con) {
  if (inherits(con, "SQLiteConnection")) return("TEXT COLLATE NOCASE")
  made <- tryCatch(DBI::dbExecute(con, paste(
    "CREATE COLLATION IF NOT EXISTS pg_temp.quorvel_nocase",
    "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)")),
    error = function(e) NULL)
  if (is.null(made)) skip("this PostgreSQL server has no ICU collations")
  "TEXT COLLATE pg_temp.quorvel_nocase"
}

test_on_databases("under a case-insensitive collation each row gets one fold", {
  data <- write_case_rows(con, case_insensitive_type(con))
  folds <- stratified_group_folds_db(data, g, s, k = 2)
  expect_identical(nrow(dplyr::collect(folds)), 4L)  # a, b, c, d
  joined <- joined_rows(data, folds, "g")
  expect_identical(nrow(joined), 40L)
  expect_false(anyNA(joined$fold))
  # a and A are one group: one fold
  expect_true(all(tapply(joined$fold, tolower(joined$g), function(f) length(unique(f))) == 1L))
  # R's labels can't be matched to the rows: a local table is refused
  expect_error(stratified_group_folds_db(data, g, s, k = 2, collect = TRUE),
               "the database counts values as one group that R tells apart",
               fixed = TRUE, class = "quorvel_error")
})

test_that("char(n), uuid and array group columns join back in PostgreSQL", {
  con <- connect_database("PostgreSQL")
  DBI::dbExecute(con, paste(
    "CREATE TEMPORARY TABLE typed AS SELECT",
    "CAST('g' || (i % 7) AS char(5)) AS fixed,",
    "md5(CAST(i % 7 AS text))::uuid AS id,",
    "ARRAY[i % 7, 1] AS pair,",
    "CASE WHEN i % 3 = 0 THEN 'x' ELSE 'y' END AS s",
    "FROM generate_series(1, 40) AS i"))
  data <- dplyr::tbl(con, "typed")
  for (column in c("fixed", "id", "pair")) {
    folds <- stratified_group_folds_db(data, column, s, k = 3)
    joined <- joined_rows(data, folds, column)
    expect_identical(nrow(joined), 40L, info = column)
    expect_false(anyNA(joined$fold), info = column)
    expect_true(all(tapply(joined$fold, as.character(joined[[column]]),
                           function(f) length(unique(f))) == 1L), info = column)
  }
})

test_that("groups that R reads back as one value stay apart in PostgreSQL", {
  con <- connect_database("PostgreSQL")
  # 30-digit numbers that differ beyond the precision of doubles
  DBI::dbExecute(con, paste(
    "CREATE TEMPORARY TABLE wide AS SELECT",
    "CAST(1e29 AS numeric) + i % 6 AS g, CASE WHEN i % 4 = 0 THEN 'x' ELSE 'y' END AS s",
    "FROM generate_series(1, 48) AS i"))
  data <- dplyr::tbl(con, "wide")
  folds <- stratified_group_folds_db(data, g, s, k = 3)
  counted <- DBI::dbGetQuery(con, paste(
    "SELECT COUNT(*) AS n_rows, COUNT(DISTINCT w.g) AS n_groups, COUNT(f.fold) AS n_folds",
    "FROM wide w JOIN", DBI::dbQuoteIdentifier(con, dbplyr::remote_name(folds)),
    "f ON w.g = f.g"))
  expect_identical(vapply(counted, as.integer, 1L, USE.NAMES = FALSE), c(48L, 6L, 48L))
  # two groups per fold: the database's six groups were placed, not R's one
  per_fold <- DBI::dbGetQuery(con, paste(
    "SELECT fold, COUNT(*) AS n FROM", DBI::dbQuoteIdentifier(con, dbplyr::remote_name(folds)),
    "GROUP BY fold ORDER BY fold"))
  expect_identical(as.integer(per_fold$n), c(2L, 2L, 2L))
  expect_error(stratified_group_folds_db(data, g, s, k = 3, collect = TRUE),
               "R reads some of its groups, which the database tells apart, as one value",
               fixed = TRUE, class = "quorvel_error")
})

test_that("SQLite: an existing table is found whatever the case of its name", {
  con <- connect_database("SQLite")
  data <- lazy_table(con, tie_rows())
  DBI::dbExecute(con, 'CREATE TABLE "\u00c4RZTE" (x INTEGER)')
  before <- DBI::dbListTables(con)
  for (name in c("\u00c4RZTE", "ROWS")) {
    expect_error(stratified_group_folds_db(data, group, stratum, name = name),
                 sprintf("`name` must be the name of a new table; `%s` already exists.", name),
                 fixed = TRUE, class = "quorvel_error")
  }
  expect_identical(DBI::dbListTables(con), before)
})

test_that("SQLite: a column holding values of several types is refused", {
  con <- connect_database("SQLite")
  DBI::dbExecute(con, "CREATE TEMPORARY TABLE mixed (g, s)")
  DBI::dbExecute(con, "INSERT INTO mixed VALUES (1, 'x'), (2, 'x'), ('x', 'y'), ('y', 'y')")
  data <- dplyr::tbl(con, "mixed")
  for (case in list(c("g", "s", "group"), c("s", "g", "strata"))) {
    expect_error(stratified_group_folds_db(data, case[[1L]], case[[2L]], k = 2, collect = TRUE),
                 sprintf("Column `g` (`%s`) of `data` holds values of several types",
                         case[[3L]]),
                 fixed = TRUE, class = "quorvel_error")
  }
})

# The indexes on a table, counted in the catalog.
count_indexes <- function(con, table) {
  sql <- if (inherits(con, "SQLiteConnection")) {
    "SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'index' AND tbl_name = ?"
  } else {
    "SELECT COUNT(*) FROM pg_indexes WHERE tablename = $1"
  }
  as.integer(DBI::dbGetQuery(con, sql, params = list(table))[[1L]])
}

test_on_databases("index = makes or leaves out the index of the group column", {
  data <- lazy_table(con, tie_rows())
  cases <- list(list(NULL, 1L), list(TRUE, 1L), list(FALSE, 0L))
  for (i in seq_along(cases)) {
    name <- paste0("folds_", i)
    stratified_group_folds_db(data, group, stratum, k = 3, name = name,
                              index = cases[[i]][[1L]])
    expect_identical(count_indexes(con, name), cases[[i]][[2L]], info = name)
  }
  expect_error(stratified_group_folds_db(data, group, stratum, index = NA),
               "`index` must be TRUE or FALSE, not `NA`.", fixed = TRUE,
               class = "quorvel_error")
})
