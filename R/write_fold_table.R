# Writing the group -> fold table into the database that holds the data.
#
# The table is made inside the database from the counted cells, never from
# labels sent back from R: its group column is the data's group column as
# the database returned it from GROUP BY, with its type (char(n), uuid,
# arrays, ...) and, in PostgreSQL, its collation. So the join back to the
# rows compares like with like and gives every row exactly one fold. Only
# integers travel from R: the database's number of each group and its fold.
#
# All of it happens in one unit of work (open_write_unit()): a failure
# leaves nothing behind and leaves a transaction of the caller as it was.

# queries: the cells query of each stratification variable (engine_cells_query());
# columns: list(group = , strata = ) the data's column names. Returns the
# table as a lazy table.
write_database_folds <- function(con, queries, columns, k, options, breaks, name, index,
                                 call) {
  unit <- open_write_unit(con, call)
  done <- FALSE
  on.exit(if (!done) unit$rollback(), add = TRUE)
  check_can_write(con, call)
  name <- result_table_name(con, name, call)
  if (index && is_postgres(con)) check_index_support(con, queries[[1L]], columns$group, call)

  cells_name <- unused_table_name(con, "quorvel_cells")
  cells_table <- database_step("counting the rows of each group and stratum",
    dplyr::compute(queries[[1L]], name = cells_name, temporary = TRUE, analyze = FALSE),
    call)
  cells_name <- as.character(dbplyr::remote_name(cells_table))
  unit$track(cells_name)
  cells <- c(list(collect_engine_cells(cells_table, variable_columns(columns, 1L), call)),
             collect_cells_of(queries, columns, call, skip = 1L))
  placed <- place_database_groups(cells, columns, k, options, breaks, call)

  ids_name <- unused_table_name(con, "quorvel_ids")
  database_step("writing the fold of each group", {
    create_ids_table(con, ids_name)
    unit$track(ids_name)
    DBI::dbAppendTable(con, ids_name, data.frame(gid = seq_along(placed$fold),
                                                 fold = placed$fold))
  }, call)

  result <- database_step("making the result table", {
    query <- fold_table_query(cells_table, dplyr::tbl(con, ids_name), columns$group)
    table <- dplyr::compute(query, name = name, temporary = TRUE, analyze = FALSE)
    unit$track(name)
    table
  }, call)
  if (index) {
    database_step("indexing the group column of the result table",
                  create_group_index(con, name, columns$group), call,
                  hint = "With `index = FALSE` the table is written without an index.")
  }
  database_step("dropping the intermediate tables", {
    DBI::dbRemoveTable(con, ids_name)
    DBI::dbRemoveTable(con, cells_name)
  }, call)
  database_step("finishing the write", unit$commit(), call)
  done <- TRUE
  result
}

# The cells of the variables after the first `skip`, collected straight from
# their queries.
collect_cells_of <- function(queries, columns, call, skip = 0L) {
  j <- seq_along(queries)
  lapply(j[j > skip], function(j) {
    collect_engine_cells(queries[[j]], variable_columns(columns, j), call)
  })
}

variable_columns <- function(columns, j) {
  c(group = columns$group, strata = columns$strata[[j]])
}

# The table of each group's fold. In SQLite gid is the rowid: the join of
# fold_table_query() then scans the cells once and finds each fold by rowid;
# without an index on it SQLite builds an automatic index over the cells on
# the row number, which every group searches through all the groups.
create_ids_table <- function(con, name) {
  if (!inherits(con, "SQLiteConnection")) {
    integer_type <- DBI::dbDataType(con, 1L)
    return(DBI::dbCreateTable(con, name, c(gid = integer_type, fold = integer_type),
                              temporary = TRUE))
  }
  DBI::dbExecute(con, paste0("CREATE TEMPORARY TABLE ", DBI::dbQuoteIdentifier(con, name),
                             " (", DBI::dbQuoteIdentifier(con, "gid"), " INTEGER PRIMARY KEY, ",
                             DBI::dbQuoteIdentifier(con, "fold"), " INTEGER)"))
}

# One row per database group: the group's value from one of its cells (any
# of them holds a value that the database counts as the group; the one of
# the first stratum is taken) and its fold.
fold_table_query <- function(cells, ids, group_name) {
  by_group <- dbplyr::window_order(dplyr::group_by(cells, !!as.name("gid")),
                                   !!as.name("stratum"))
  one <- dplyr::filter(by_group, !!quote(row_number() == 1L))
  # Without the order, which compute() would apply again to the result,
  # whose columns no longer include it.
  one <- dbplyr::window_order(dplyr::ungroup(one))
  joined <- dplyr::inner_join(one, ids, by = "gid")
  dplyr::select(joined, dplyr::all_of(c(stats::setNames("group", group_name), fold = "fold")))
}

# The index on the group column, for the join back to the rows. PostgreSQL
# names it itself (a name of our own could collide with other objects, or be
# cut to the 63-byte limit onto the table's own name) and takes a hash index,
# which serves the join's equality and, unlike a B-tree, has no limit on the
# size of a label. SQLite needs a name: an unused one.
create_group_index <- function(con, table, column) {
  table <- DBI::dbQuoteIdentifier(con, table)
  column <- DBI::dbQuoteIdentifier(con, column)
  sql <- if (is_postgres(con)) {
    paste0("CREATE INDEX ON ", table, " USING hash (", column, ")")
  } else {
    index <- DBI::dbQuoteIdentifier(con, unused_table_name(con, "quorvel_index"))
    paste0("CREATE INDEX ", index, " ON ", table, " (", column, ")")
  }
  DBI::dbExecute(con, sql)
}

# A group column whose type has no hash index (money, say) would fail the
# index after all the work: the index is tried first on an empty table of
# the cells' group column, inside a savepoint that undoes the trial.
check_index_support <- function(con, cells, group, call) {
  trial <- database_step("checking the group column", savepoint_unit(con), call)
  on.exit(trial$rollback(), add = TRUE)
  probe <- DBI::dbQuoteIdentifier(con, unused_table_name(con, "quorvel_trial"))
  database_step("checking the group column", DBI::dbExecute(con, paste0(
    "CREATE TEMPORARY TABLE ", probe, " AS SELECT ", DBI::dbQuoteIdentifier(con, "group"),
    " FROM (", dbplyr::sql_render(cells), ") AS ", DBI::dbQuoteIdentifier(con, "cells"),
    " WHERE 1 = 0")), call)
  tryCatch(
    DBI::dbExecute(con, paste0("CREATE INDEX ON ", probe, " USING hash (",
                               DBI::dbQuoteIdentifier(con, "group"), ")")),
    error = function(e) {
      abort_quorvel(sprintf("The database can't index group column `%s` (with `index = FALSE` the table is written without an index): %s",
                            group, conditionMessage(e)), call, "quorvel_database_error",
                    parent = e)
    })
  invisible()
}

# Back ends known to index any group column; warehouses (Redshift,
# Snowflake, BigQuery) and Spark have no CREATE INDEX, and MySQL indexes a
# text column only with a prefix length.
index_supported <- function(con) {
  is_postgres(con) || inherits(con, c("SQLiteConnection", "duckdb_connection"))
}

# What can be known before the work: a read-only session or a missing right to
# make temporary tables (PostgreSQL) would fail the write after the counting.
check_can_write <- function(con, call) {
  if (!is_postgres(con)) return(invisible())
  state <- database_step("checking the session's rights", DBI::dbGetQuery(con, paste(
    "SELECT current_setting('transaction_read_only') AS read_only,",
    "has_database_privilege(current_database(), 'TEMPORARY') AS temporary")), call)
  problem <- if (identical(state$read_only, "on")) {
    "the session is read-only (transaction_read_only is on)"
  } else if (!isTRUE(state$temporary)) {
    "the user may not create temporary tables in this database"
  }
  if (!is.null(problem)) {
    abort_quorvel(sprintf("The folds can't be written into the database: %s. `collect = TRUE` returns them as a data frame instead.",
                          problem), call, "quorvel_database_error")
  }
  invisible()
}

# The name of the result: a new one by default; a given one must be new and
# within the back end's limit on identifiers, which PostgreSQL would
# otherwise cut short without an error.
result_table_name <- function(con, name, call) {
  if (is.null(name)) return(unused_table_name(con, "quorvel_folds"))
  if (is_postgres(con)) {
    limit <- as.integer(DBI::dbGetQuery(con, "SHOW max_identifier_length")[[1L]])
    if (nchar(name, type = "bytes") > limit) {
      abort_argument(sprintf("`name` must be at most %d bytes long on this PostgreSQL server, which cuts longer names short; `%s` has %d.",
                             limit, name, nchar(name, type = "bytes")), call)
    }
  }
  if (inherits(con, "SQLiteConnection") && startsWith(tolower(name), "sqlite_")) {
    abort_argument(sprintf("`name` must not begin with \"sqlite_\", which SQLite keeps for its own tables; `%s` does.",
                           name), call)
  }
  if (name_taken(con, name)) {
    abort_argument(sprintf("`name` must be the name of a new table; `%s` already exists.",
                           name), call)
  }
  name
}

check_table_name <- function(name, call) {
  if (!is.null(name) && (!is.character(name) || length(name) != 1L || is.na(name) ||
                         !nzchar(name))) {
    abort_argument(sprintf("`name` must be NULL or a table name (a string), not %s.",
                           describe_value(name)), call)
  }
  name
}

# Names of the tables made, skipping names in use. The suffix is that of
# tempfile(), made of the process id and a random number of R's own, which
# leaves set.seed() streams alone: concurrent sessions choose different
# names.
unused_table_name <- function(con, prefix) {
  repeat {
    name <- paste0(prefix, "_", basename(tempfile("")))
    if (!name_taken(con, name)) return(name)
  }
}

# Whether a new temporary table of that name would clash: with a relation
# (table_exists()) or, in PostgreSQL, with a type of the session's temporary
# schema (the table's row type takes the name there), an enum, domain or
# range type included. An array type made along with its element type gives
# way: the server renames it.
name_taken <- function(con, name) {
  if (table_exists(con, name)) return(TRUE)
  if (!is_postgres(con)) return(FALSE)
  found <- DBI::dbGetQuery(con, paste(
    "SELECT 1 FROM pg_catalog.pg_type AS t WHERE t.typname = $1",
    "AND t.typnamespace = pg_catalog.pg_my_temp_schema() AND NOT EXISTS",
    "(SELECT 1 FROM pg_catalog.pg_type AS e WHERE e.typarray = t.oid)"),
    params = list(name))
  nrow(found) > 0L
}

# SQLite compares names without regard to the case of ASCII letters only;
# RSQLite's dbExistsTable() compares otherwise and misses, for one, an
# existing table "ÄRZTE", which a new temporary table of that name would then
# hide. SQLite is asked with its own comparison, over the tables of every
# schema and the temporary indexes.
#
# PostgreSQL: a new temporary table hides every relation of its name on the
# search path, not only tables and views (RPostgres' dbExistsTable()) but
# also materialized views, sequences, foreign tables and indexes; the name
# is resolved as the server would resolve it in a query.
table_exists <- function(con, name) {
  if (is_postgres(con)) {
    found <- DBI::dbGetQuery(con, paste(
      "SELECT pg_catalog.to_regclass(pg_catalog.quote_ident($1)) IS NOT NULL AS found"),
      params = list(name))
    return(isTRUE(found$found))
  }
  if (!inherits(con, "SQLiteConnection")) return(DBI::dbExistsTable(con, name))
  same <- "WHERE name = ? COLLATE NOCASE"
  temporary <- paste("UNION ALL SELECT 1 FROM sqlite_temp_master", same)
  # pragma_table_list (SQLite 3.37) covers attached databases too.
  found <- tryCatch(
    DBI::dbGetQuery(con, paste("SELECT 1 FROM pragma_table_list", same, temporary),
                    params = list(name, name)),
    error = function(e) {
      DBI::dbGetQuery(con, paste("SELECT 1 FROM sqlite_master", same, temporary),
                      params = list(name, name))
    })
  nrow(found) > 0L
}

drop_table_if_exists <- function(con, name) {
  try(if (table_exists(con, name)) DBI::dbRemoveTable(con, name), silent = TRUE)
}

# Spark has neither transactions nor indexes, and compares values as they
# are: the group -> fold table is written from the labels as Spark returned
# them, as a temporary view of the session.
write_spark_folds <- function(con, table, name, call) {
  name <- result_table_name(con, name, call)
  written <- FALSE
  on.exit(if (!written) drop_table_if_exists(con, name), add = TRUE)
  result <- database_step("writing the result table",
                          dplyr::copy_to(con, table, name, temporary = TRUE), call)
  written <- TRUE
  result
}
