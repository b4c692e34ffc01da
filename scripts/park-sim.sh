#!/usr/bin/env bash
# The dispatch-server simulator for a live console: a generated park served by peer_DispPeer on
# 127.0.0.1 (ports of the system's choosing), fed a never-ending stream of lift events and alarms
# by peer_ParkSim. Every console that logs on as the user with the password is let in; a console
# may hand over to the second user ("Сменить пользователя...") with its password, and goes on
# under its link key.
#
#   scripts/park-sim.sh start RUN_DIR [--admin]
#                                       starts it; prints "PORT <n>", "DATA <n>", "TOOLS <n>"
#                                       (where the park's lift units answer tool links such as
#                                       the terminal list), "USER <name>",
#                                       "PASSWORD_FILE <path>", "KEY_FILE <path>", "USER2 <name>",
#                                       "PASSWORD2_FILE <path>", "KEY2_FILE <path>",
#                                       "ADMIN 0|1", "IMAGE <path>" (a firmware image the
#                                       units' IAP modules take) and, with PostgreSQL installed, "SQL
#                                       <host:port>" (the report databases the server relays a
#                                       report client's SELECTs to); --admin (or VEXO_SIM_ADMIN=1) makes the
#                                       server tell the console that the user is its
#                                       administrator (the configuration console)
#   scripts/park-sim.sh stop RUN_DIR    stops what start started (by the process ids it noted)
#   scripts/park-sim.sh pause RUN_DIR   stops the server and its event stream where they are
#                                       (SIGSTOP): to the console a server that is lost
#   scripts/park-sim.sh resume RUN_DIR  lets them go on (SIGCONT)
#   scripts/park-sim.sh stop-order RUN_DIR
#                                       the server orders its clients to stop (a report client
#                                       Tavrin logs "Stop (from server)" and closes)
#   scripts/park-sim.sh restart RUN_DIR stops it and starts it again on the same ports, with the
#                                       same user, password, park and --admin; prints as start
#
# RUN_DIR is created owner-only; it holds the park, the generated passwords and link keys of both
# users (files, never command lines), the server's output, its ports and the ids, its journal and
# the check points the units recorded at their alarms, and the last structure a console saved on
# the server (saved/structure.xml). VEXO_BUILD (default build)
# names the build folder; VEXO_SIM_LIFTS (300) and VEXO_SIM_STREETS (5) the park; VEXO_SIM_BAD
# (any of garbage,cut,repeat) makes the stream now and then send noise, a message cut short or an
# event under a key it gave before; VEXO_SIM_RATE paces the stream at that many ticks a second
# (a lift's event with its state packets, stamped to the millisecond) in place of two a second.
# The machine profile (VEXO_MACHINE) gets random installation keys where it has none.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 start|stop|pause|resume|restart|stop-order RUN_DIR [--admin]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
command=$1
run=$2
shift 2
admin=${VEXO_SIM_ADMIN:-}
for arg in "$@"; do
  case "$arg" in
    --admin) admin=1 ;;
    *) usage ;;
  esac
done
build=${VEXO_BUILD:-build}
sim="$build/tests/peers/peer_ParkSim"
peer="$build/tests/peers/peer_DispPeer"
user=operator
user2=operator2

signal() {
  [ -f "$run/pids" ] || return 0
  local pid
  for pid in $(cat "$run/pids"); do
    kill "-$1" "$pid" 2>/dev/null || true
  done
}

stop() {
  [ -f "$run/pids" ] || return 0
  local pid
  # A paused process takes its SIGTERM only once it runs again.
  signal CONT
  signal TERM
  for pid in $(cat "$run/pids"); do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -f "$run/pids" "$run/events"
  if [ -d "$run/reportdb" ]; then scripts/report-db.sh stop "$run/reportdb" >/dev/null 2>&1 || true; fi
}

case "$command" in
  stop)
    stop
    exit 0
    ;;
  stop-order)
    if [ ! -f "$run/pids" ]; then
      echo "no simulator runs in $run" >&2
      exit 1
    fi
    echo close >>"$run/control"
    exit 0
    ;;
  pause | resume)
    if [ ! -f "$run/pids" ]; then
      echo "no simulator runs in $run" >&2
      exit 1
    fi
    [ "$command" = pause ] && signal STOP || signal CONT
    exit 0
    ;;
  restart)
    if [ ! -f "$run/ports" ]; then
      echo "no simulator was started in $run" >&2
      exit 1
    fi
    read -r port data tools <"$run/ports"
    # Asked for nothing: as it was started.
    [ -n "$admin" ] || admin=$(cat "$run/admin" 2>/dev/null || echo 0)
    ;;
  start)
    port=0
    data=0
    tools=0
    ;;
  *) usage ;;
esac

for program in "$sim" "$peer"; do
  if [ ! -x "$program" ]; then
    echo "$program is not built (cmake --build $build --target peer_ParkSim peer_DispPeer)" >&2
    exit 1
  fi
done
stop  # a simulator left from an earlier start in this folder
umask 077
mkdir -p "$run"
chmod 700 "$run"

[ "$admin" = 1 ] || admin=0
# An administrator gets the park's users inside the structure, as over the remote link.
with_users=()
[ "$admin" = 1 ] && with_users=(--with-users)
# VEXO_SIM_DOMAIN=1: the lifts carry unit numbers, as in a domain, so that the service tools reach
# them through the server's tool port.
[ "${VEXO_SIM_DOMAIN:-}" = 1 ] && with_users+=(--domain 1)
if [ "$command" != start ] && [ -s "$run/park.xml" ] && [ "$(cat "$run/admin" 2>/dev/null)" != "$admin" ]; then
  "$sim" park --out "$run/park.xml" --lifts "${VEXO_SIM_LIFTS:-300}" --streets "${VEXO_SIM_STREETS:-5}" \
    "${with_users[@]}" >"$run/shape"
fi
if [ "$command" = start ] || [ ! -s "$run/key" ] || [ ! -s "$run/park.xml" ]; then
  "$sim" keys
  "$sim" park --out "$run/park.xml" --lifts "${VEXO_SIM_LIFTS:-300}" --streets "${VEXO_SIM_STREETS:-5}" \
    "${with_users[@]}" >"$run/shape"
  head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$run/password"
  echo >>"$run/password"
  "$sim" key --user "$user" --password-file "$run/password" --key-file "$run/key"
fi
if [ "$command" = start ] || [ ! -s "$run/key2" ] || [ ! -s "$run/user2" ]; then
  head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$run/password2"
  echo >>"$run/password2"
  "$sim" key --user "$user2" --password-file "$run/password2" --key-file "$run/key2"
  # The account as the server checks a change of user to it: no team, the name, no profile, the
  # password (printf is the shell's own: the password is on no command line).
  printf ',%s,,%s\n' "$user2" "$(head -n 1 "$run/password2")" >"$run/user2"
fi
read -r _ lifts _ streets _ ident _ devices <"$run/shape"
# The configuration console can import the earlier console's structure: a park of another shape.
if [ "$admin" = 1 ]; then
  mkdir -p "$run/Korvane"
  "$sim" park --out "$run/Korvane/Korvane.XML" --lifts 40 --streets 3 --keytab >/dev/null
fi
echo "$admin" >"$run/admin"
# Access on every street's lift group, control on the first two.
all=0
for ((s = 0; s < streets && s < 32; ++s)); do all=$((all | (1 << s))); done
rights="$all,$((all & 3))"
flags=0
[ "$admin" = 1 ] && flags=1
# The server's options: the lifts' additional parameters in settings mode (value 4) and their
# SIP, statistics and video-phone pages (value 2). Value 2 also turns on a cloud server's time
# shift, so the server's time zone is the console's own and nothing shifts.
z=$(date +%z)
bias=$((10#${z:1:2} * 60 + 10#${z:3:2}))
[ "${z:0:1}" = "+" ] && bias=$((-bias))

# With PostgreSQL installed the server also relays a report client's SELECTs to the journal and
# cloud databases of scripts/report-db.sh (its password in a file, never on a command line).
sql=()
if command -v pg_ctl >/dev/null 2>&1 || ls /usr/lib/postgresql/*/bin/pg_ctl >/dev/null 2>&1; then
  # The database server's own user passes through to its folder, without listing ours.
  chmod 711 "$run"
  if db_out=$(scripts/report-db.sh start "$run/reportdb" 2>"$run/reportdb.err"); then
    db_port=$(sed -n 's/^port=//p' <<<"$db_out")
    db_password=$(sed -n 's/^password_file=//p' <<<"$db_out")
    sql=(--sql "127.0.0.1:$db_port" --sql-password-file "$db_password" --sql-db vexodisp)
    # The journal starts with the park and the last days of its events, so that reports find rows.
    if ! "$sim" seed --park "$run/park.xml" --lifts "$lifts" 2>"$run/seed.err" |
      scripts/report-db.sh psql "$run/reportdb" vexodisp >"$run/seed.out" 2>&1; then
      echo "the report database was not seeded (see $run/seed.err, $run/seed.out)" >&2
    fi
  else
    echo "the report database did not start (see $run/reportdb.err): no SQL relay" >&2
  fi
fi

rm -f "$run/events" "$run/peer.out"
mkfifo "$run/events"
# The wait below reads these before the servers in the background may have opened them.
: >"$run/peer.out"
: >"$run/units.out"
# What a console saves on the server (Сохранить) is kept here as structure.xml.
mkdir -p "$run/saved"
bad=()
[ -n "${VEXO_SIM_BAD:-}" ] && bad=(--bad "$VEXO_SIM_BAD")
pace=()
[ -n "${VEXO_SIM_RATE:-}" ] && pace=(--rate "$VEXO_SIM_RATE")
# The events sent are kept as the server's journal, which the console's journal print selects from.
: >"$run/control"
"$sim" events --lifts "$lifts" --park "$run/park.xml" --seed "$((RANDOM + 1))" "${bad[@]}" "${pace[@]}" \
  --journal "$run/journal" --checkpoints "$run/checkpoints" --control "$run/control" >"$run/events" &
echo $! >"$run/pids"
"$peer" --key-file "$run/key" --serve --script --data --many --park-statist --timeout 2000000000 --port "$port" \
  --data-port "$data" --lifts "$devices" --ident "$ident" --flags "$flags" --features 6 --bias "$bias" --rights "$rights" --struct "$run/park.xml" \
  --journal "$run/journal" --console-events "$run/control" --checkpoints "$run/checkpoints" --conversations 3 --user-file "$run/user2" \
  --user-key-file "$run/key2" --save-dir "$run/saved" "${sql[@]}" <"$run/events" >"$run/peer.out" 2>"$run/peer.err" &
echo $! >>"$run/pids"
# The park's lift units, on the server's port for tool links.
"$sim" units --port "${tools:-0}" >"$run/units.out" 2>"$run/units.err" &
echo $! >>"$run/pids"

port=""
data=""
tools=""
for _ in $(seq 300); do
  port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$run/peer.out" | head -n 1)
  data=$(sed -n 's/^DATA \([0-9]*\)$/\1/p' "$run/peer.out" | head -n 1)
  tools=$(sed -n 's/^TOOLS \([0-9]*\)$/\1/p' "$run/units.out" | head -n 1)
  [ -n "$port" ] && [ -n "$data" ] && [ -n "$tools" ] && break
  sleep 0.1
done
if [ -z "$port" ] || [ -z "$data" ] || [ -z "$tools" ]; then
  echo "the simulator did not start; see $run/peer.err and $run/units.err" >&2
  stop
  exit 1
fi
# A firmware image the park's units take (made for their hardware part 0x2A, with the descriptor
# Flasmo checks): 512 fragments of 32 bytes.
mkdir -p "$run/BIN"
"$sim" image --out "$run/BIN/Sim.B2A"

echo "$port $data $tools" >"$run/ports"
echo "PORT $port"
echo "DATA $data"
echo "TOOLS $tools"
echo "USER $user"
echo "PASSWORD_FILE $run/password"
echo "KEY_FILE $run/key"
echo "USER2 $user2"
echo "PASSWORD2_FILE $run/password2"
echo "KEY2_FILE $run/key2"
echo "ADMIN $admin"
echo "IMAGE $run/BIN/Sim.B2A"
if [ "$admin" = 1 ]; then echo "KORVANE $run/Korvane/Korvane.XML"; fi
if [ ${#sql[@]} -gt 0 ]; then echo "SQL 127.0.0.1:$db_port"; fi
