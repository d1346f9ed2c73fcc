# The connection to the benchmark server, from QUORVEL_PG_* (set by
# tools/postgres_cluster.sh).
connect_bench <- function() {
  DBI::dbConnect(RPostgres::Postgres(), host = Sys.getenv("QUORVEL_PG_HOST"),
                 port = Sys.getenv("QUORVEL_PG_PORT"),
                 user = Sys.getenv("QUORVEL_PG_USER"),
                 dbname = Sys.getenv("QUORVEL_PG_DBNAME"))
}

# Peak resident memory of this process so far, in MB (Linux).
peak_process_mb <- function() {
  status <- readLines("/proc/self/status")
  kb <- as.numeric(gsub("[^0-9]", "", grep("^VmHWM:", status, value = TRUE)))
  kb / 1024
}
