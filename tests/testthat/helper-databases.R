# Connections for the tests of the database entry: an in-memory SQLite
# database, and the PostgreSQL server that .ci/run starts (see
# tools/postgres_cluster.sh), found through QUORVEL_PG_HOST, QUORVEL_PG_PORT,
# QUORVEL_PG_USER and QUORVEL_PG_DBNAME. On CI (CI=true), or whenever one of
# these variables is set, a missing server fails the tests; elsewhere they
# are skipped.

postgres_settings <- c(host = "QUORVEL_PG_HOST", port = "QUORVEL_PG_PORT",
                       user = "QUORVEL_PG_USER", dbname = "QUORVEL_PG_DBNAME")

postgres_required <- function() {
  identical(tolower(Sys.getenv("CI")), "true") ||
    any(nzchar(Sys.getenv(postgres_settings)))
}

# A connection that is closed when the calling test ends.
connect_database <- function(backend, env = parent.frame()) {
  con <- switch(backend,
    SQLite = {
      skip_if_not_installed("RSQLite")
      skip_if_not_installed("dbplyr")
      DBI::dbConnect(RSQLite::SQLite(), ":memory:")
    },
    PostgreSQL = connect_postgres()
  )
  withr::defer(DBI::dbDisconnect(con), envir = env)
  con
}

connect_postgres <- function() {
  if (!postgres_required()) {
    skip("no PostgreSQL server: set QUORVEL_PG_HOST and QUORVEL_PG_PORT, or run .ci/run")
  }
  # RPostgres loads lubridate on connecting, which asks timedatectl for the
  # time zone when TZ is unset and warns on machines without systemd.
  withr::local_envvar(c(TZ = Sys.getenv("TZ", "UTC")))
  for (pkg in c("RPostgres", "dbplyr")) {
    if (!requireNamespace(pkg, quietly = TRUE)) {
      stop(pkg, " is needed for the PostgreSQL tests; run tools/setup.R", call. = FALSE)
    }
  }
  settings <- Sys.getenv(postgres_settings)
  names(settings) <- names(postgres_settings)
  settings <- as.list(settings[nzchar(settings)])
  tryCatch(do.call(DBI::dbConnect, c(list(RPostgres::Postgres()), settings)),
           error = function(e) {
             stop("the PostgreSQL test server is unreachable: ", conditionMessage(e),
                  call. = FALSE)
           })
}

# Defines one test per back end; `con` is the connection inside `code`.
test_on_databases <- function(description, code) {
  code <- substitute(code)
  for (backend in c("SQLite", "PostgreSQL")) {
    eval(bquote(test_that(.(sprintf("%s (%s)", description, backend)), {
      con <- connect_database(.(backend))
      .(code)
    })), parent.frame())
  }
}

# Copies a data frame into a temporary table and returns it as a lazy table.
lazy_table <- function(con, df, name = "rows") {
  dplyr::copy_to(con, df, name, temporary = TRUE)
}

# The fold of each row, from a group -> fold table (local or lazy).
fold_of_rows <- function(table, group) {
  table <- as.data.frame(dplyr::collect(table))
  if (inherits(group, "integer64")) {
    return(table$fold[bit64::match.integer64(group, table[[1L]])])
  }
  table$fold[match(group, table[[1L]])]
}

# Replaces an internal function of the package until the calling test ends,
# to make a step fail on purpose (Debian's testthat 3.1.6 predates
# local_mocked_bindings()).
local_internal <- function(name, value, env = parent.frame()) {
  ns <- asNamespace("quorvel")
  old <- get(name, envir = ns)
  replace <- function(f) {
    unlockBinding(name, ns)
    assign(name, f, envir = ns)
    lockBinding(name, ns)
  }
  replace(value)
  withr::defer(replace(old), envir = env)
}

# Evaluates `code` with the index of the result table failing, as it would
# on a full disk: a failure after the intermediate tables were written.
with_failing_index <- function(code) {
  local_internal("create_group_index", function(...) stop("disk I/O error"))
  code
}
