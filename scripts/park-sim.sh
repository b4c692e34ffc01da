#!/usr/bin/env bash
# The dispatch-server simulator for a live console: a generated park served by peer_DispPeer on
# 127.0.0.1 (ports of the system's choosing), fed a never-ending stream of lift events and alarms
# by peer_ParkSim.
#
#   scripts/park-sim.sh start RUN_DIR   starts it; prints "PORT <n>", "DATA <n>", "USER <name>",
#                                       "PASSWORD_FILE <path>" and "KEY_FILE <path>"
#   scripts/park-sim.sh stop RUN_DIR    stops what start started (by the process ids it noted)
#
# RUN_DIR is created owner-only; it holds the park, the generated password and link key (files,
# never command lines, except the key on the server's own), the server's output and the ids.
# VEXO_BUILD (default build) names the build folder; VEXO_SIM_LIFTS (300) and VEXO_SIM_STREETS (5)
# the park. The machine profile (VEXO_MACHINE) gets random installation keys where it has none.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 start|stop RUN_DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
command=$1
run=$2
build=${VEXO_BUILD:-build}
sim="$build/tests/peers/peer_ParkSim"
peer="$build/tests/peers/peer_DispPeer"
user=operator

stop() {
  [ -f "$run/pids" ] || return 0
  local pid
  for pid in $(cat "$run/pids"); do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $(cat "$run/pids"); do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -f "$run/pids" "$run/events"
}

case "$command" in
  stop)
    stop
    exit 0
    ;;
  start) ;;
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

"$sim" keys
read -r _ lifts _ streets _ ident < <("$sim" park --out "$run/park.xml" --lifts "${VEXO_SIM_LIFTS:-300}" \
  --streets "${VEXO_SIM_STREETS:-5}")
head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$run/password"
echo >>"$run/password"
"$sim" key --user "$user" --password-file "$run/password" --key-file "$run/key"
key=$(cat "$run/key")

# The event stream's first line has the data port serve the park as the structure. The lift
# count and identifier of the server's answers follow the park once the server takes options
# for them; before that it answers with its own values.
served=()
if "$peer" --key "$key" --lifts 1 --timeout 1 </dev/null >/dev/null 2>&1; then
  served=(--lifts "$lifts" --ident "$ident" --struct "$run/park.xml")
fi

rm -f "$run/events" "$run/peer.out"
mkfifo "$run/events"
"$sim" events --lifts "$lifts" --park "$run/park.xml" >"$run/events" &
echo $! >"$run/pids"
"$peer" --key "$key" --serve --script --data --timeout 2000000000 "${served[@]}" \
  <"$run/events" >"$run/peer.out" 2>"$run/peer.err" &
echo $! >>"$run/pids"

port=""
data=""
for _ in $(seq 100); do
  port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$run/peer.out" | head -n 1)
  data=$(sed -n 's/^DATA \([0-9]*\)$/\1/p' "$run/peer.out" | head -n 1)
  [ -n "$port" ] && [ -n "$data" ] && break
  sleep 0.1
done
if [ -z "$port" ] || [ -z "$data" ]; then
  echo "the simulator did not start; see $run/peer.err" >&2
  stop
  exit 1
fi
echo "PORT $port"
echo "DATA $data"
echo "USER $user"
echo "PASSWORD_FILE $run/password"
echo "KEY_FILE $run/key"
