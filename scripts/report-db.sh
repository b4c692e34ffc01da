#!/usr/bin/env bash
# A private PostgreSQL server for the report client, in a folder of its own: for a live run and for
# the tests, which start one per test program.
#
#   report-db.sh start RUN_DIR [PORT]   initialises (once) and starts the server, prints its settings
#   report-db.sh stop RUN_DIR           stops it (the data stays)
#   report-db.sh psql RUN_DIR [DB]      runs the SQL of standard input as the server's superuser
#
# The server listens on 127.0.0.1 and on a socket folder inside RUN_DIR. Without PORT a free one is
# chosen; a port taken meanwhile by another server makes start try the next choice. The role "vexo"
# logs on with the password in RUN_DIR/password (owner-only) and owns the journal and cloud
# databases vexodisp and vexocloud, created empty from reports/data/schema/. The server refuses to
# run as root, so under root it runs as the unprivileged "nobody", which then owns the data folder.
# ODBC programs reach it through RUN_DIR/odbcinst.ini (ODBCSYSINI=RUN_DIR), which names the driver
# package's own library: the machine's ODBC settings are never read.
set -euo pipefail

cmd=${1:-}
run_dir=${2:-}
if [ -z "$cmd" ] || [ -z "$run_dir" ]; then
  echo "usage: $0 start|stop|psql RUN_DIR [PORT|DB]" >&2
  exit 2
fi
mkdir -p "$run_dir"
run_dir=$(cd "$run_dir" && pwd)

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/pg_ctl" ]; then
  echo "PostgreSQL server programs not found (package postgresql)" >&2
  exit 1
fi
driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so
if [ ! -f "$driver" ]; then
  driver=$(dpkg -L odbc-postgresql 2>/dev/null | grep '/psqlodbcw\.so$' | head -n 1 || true)
fi

schema_dir="$(cd "$(dirname "$0")/.." && pwd)/reports/data/schema"
data="$run_dir/data"
sock="$run_dir/sock"
admin=vexo_admin
role=vexo

as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
  else
    "$@"
  fi
}

server_user() {
  if [ "$(id -u)" -eq 0 ]; then echo nobody; else id -un; fi
}

port_taken() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

init_once() {
  [ -f "$data/PG_VERSION" ] && return 0
  # The server's user must reach its folders; others may pass through RUN_DIR but not list it.
  chmod 0711 "$run_dir"
  mkdir -p "$data" "$sock"
  chmod 0700 "$data" "$sock"
  if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$data" "$sock"; fi
  as_server "$pg_bin/initdb" -D "$data" -U "$admin" --auth-local=trust --auth-host=scram-sha-256 \
    -E UTF8 --no-locale --no-sync >"$run_dir/initdb.log" 2>&1
  # Letters and digits only: the password then needs no quoting anywhere.
  local password
  password=$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)
  (umask 077 && printf '%s\n' "$password" >"$run_dir/password")
  cat >"$run_dir/odbcinst.ini" <<EOF
[PostgreSQL Unicode]
Description = PostgreSQL ODBC driver (Unicode version)
Driver = $driver
EOF
  : >"$run_dir/odbc.ini"
  echo "$password" >"$run_dir/.pw_pending"
  chmod 0600 "$run_dir/.pw_pending"
}

start_on() {
  local port=$1
  touch "$run_dir/server.log"
  if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$run_dir/server.log"; fi
  as_server "$pg_bin/pg_ctl" -D "$data" -l "$run_dir/server.log" -w -t 60 \
    -o "-p $port -k $sock -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
    start >>"$run_dir/pg_ctl.log" 2>&1
}

run_psql() {
  local db=${1:-postgres}
  as_server "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$(cat "$run_dir/port")" -U "$admin" -d "$db"
}

case "$cmd" in
  start)
    init_once
    started=
    if [ -n "${3:-}" ]; then
      if start_on "$3"; then started=$3; fi
    else
      for _ in $(seq 1 20); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
        port_taken "$port" && continue
        if start_on "$port"; then
          started=$port
          break
        fi
      done
    fi
    if [ -z "$started" ]; then
      echo "the server did not start; see $run_dir/server.log" >&2
      exit 1
    fi
    echo "$started" >"$run_dir/port"
    if [ -f "$run_dir/.pw_pending" ]; then
      printf "create role %s login createdb password '%s';\n" "$role" "$(cat "$run_dir/.pw_pending")" | run_psql
      # The journal and the cloud database, empty, owned by the role.
      for db in vexodisp vexocloud; do
        echo "create database $db owner $role;" | run_psql
        { echo "set role $role;"; cat "$schema_dir/$db.sql"; } | run_psql "$db"
      done
      rm -f "$run_dir/.pw_pending"
    fi
    echo "port=$started"
    echo "host=127.0.0.1"
    echo "socket=$sock"
    echo "role=$role"
    echo "password_file=$run_dir/password"
    echo "admin=$admin"
    echo "server_user=$(server_user)"
    echo "odbcsysini=$run_dir"
    echo "odbcini=$run_dir/odbc.ini"
    echo "ready"
    ;;
  stop)
    if [ -f "$data/postmaster.pid" ]; then
      as_server "$pg_bin/pg_ctl" -D "$data" -m fast -w -t 60 stop >>"$run_dir/pg_ctl.log" 2>&1
    fi
    echo "stopped"
    ;;
  psql)
    run_psql "${3:-postgres}"
    echo "done"
    ;;
  *)
    echo "unknown command: $cmd" >&2
    exit 2
    ;;
esac
