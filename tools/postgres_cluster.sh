# A throwaway PostgreSQL cluster for the database tests and benchmarks.
# Source this file, then:
#   trap postgres_cluster_stop EXIT
#   postgres_cluster_start      # returns non-zero when no server could start
# postgres_cluster_start initialises a cluster in a new temporary directory,
# starts it on a free port of the loopback interface (its unix socket stays in
# that directory) and exports QUORVEL_PG_HOST, QUORVEL_PG_PORT,
# QUORVEL_PG_USER and QUORVEL_PG_DBNAME for the clients. postgres_cluster_stop
# stops the server and removes the directory; it is safe to call twice, or
# after a start that failed.
#
# PostgreSQL refuses to run as root, so under root the server runs as the
# `postgres` user that Debian's package creates. When no PostgreSQL binaries
# are found and apt-get is at hand under root, the Debian package is
# installed first.

POSTGRES_CLUSTER_DIR=""

postgres_bin_dir() {
  local dir
  if command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1; then
    dirname "$(readlink -f "$(command -v initdb)")"
    return 0
  fi
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -n "$dir" ] && [ -x "$dir/initdb" ]; then
    echo "$dir"
    return 0
  fi
  return 1
}

postgres_install() {
  [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 || return 1
  echo "Installing PostgreSQL with apt-get" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends postgresql >&2 ||
    { DEBIAN_FRONTEND=noninteractive apt-get update >&2 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends postgresql >&2; }
}

# Runs a command as the user that owns the cluster, from a directory that
# user can enter (the work tree may be closed to it).
postgres_as_owner() {
  if [ "$(id -u)" = 0 ]; then
    (cd / && runuser -u postgres -- "$@")
  else
    "$@"
  fi
}

# A port nobody listens on, between 20000 and 59999.
postgres_free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

postgres_cluster_start() {
  local bin port started=""
  bin=$(postgres_bin_dir) || { postgres_install && bin=$(postgres_bin_dir); } || {
    echo "PostgreSQL binaries not found" >&2
    return 1
  }
  if [ "$(id -u)" = 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "running as root and there is no postgres user to run the server" >&2
    return 1
  fi
  POSTGRES_CLUSTER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-pg.XXXXXX")
  mkdir "$POSTGRES_CLUSTER_DIR/socket"
  if [ "$(id -u)" = 0 ]; then
    chown -R postgres "$POSTGRES_CLUSTER_DIR"
  fi
  # C locale: the server sorts text by bytes, as R's radix sort does.
  if ! postgres_as_owner "$bin/initdb" -D "$POSTGRES_CLUSTER_DIR/data" -U quorvel \
      -A trust -E UTF8 --locale=C --no-sync >"$POSTGRES_CLUSTER_DIR/initdb.log" 2>&1; then
    cat "$POSTGRES_CLUSTER_DIR/initdb.log" >&2
    return 1
  fi
  # Another process may take the port between the check and the start: retry.
  for _ in 1 2 3 4 5; do
    port=$(postgres_free_port) || break
    if postgres_as_owner "$bin/pg_ctl" -D "$POSTGRES_CLUSTER_DIR/data" -w -t 60 \
        -l "$POSTGRES_CLUSTER_DIR/server.log" \
        -o "-p $port -k $POSTGRES_CLUSTER_DIR/socket -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start >/dev/null 2>&1; then
      started=yes
      break
    fi
  done
  if [ -z "$started" ]; then
    echo "PostgreSQL did not start; its log:" >&2
    cat "$POSTGRES_CLUSTER_DIR/server.log" >&2 2>/dev/null || true
    return 1
  fi
  export QUORVEL_PG_HOST=127.0.0.1 QUORVEL_PG_PORT="$port" \
    QUORVEL_PG_USER=quorvel QUORVEL_PG_DBNAME=postgres
  POSTGRES_CLUSTER_BIN="$bin"
  echo "PostgreSQL $("$bin/pg_ctl" --version | awk '{print $3}') listening on 127.0.0.1:$port" >&2
}

postgres_cluster_stop() {
  if [ -n "$POSTGRES_CLUSTER_DIR" ] && [ -d "$POSTGRES_CLUSTER_DIR" ]; then
    if [ -f "$POSTGRES_CLUSTER_DIR/data/postmaster.pid" ]; then
      postgres_as_owner "${POSTGRES_CLUSTER_BIN:-$(postgres_bin_dir)}/pg_ctl" \
        -D "$POSTGRES_CLUSTER_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$POSTGRES_CLUSTER_DIR"
  fi
  POSTGRES_CLUSTER_DIR=""
}
