#!/usr/bin/env bash
# Installs what is missing, builds the programs, lays out the program tree under a prefix
# (default ~/.local/vexo) and starts the console Zarvo from it. Without a display it runs
# offscreen and writes a screenshot of its main window (the path is printed). It runs until
# interrupted (Ctrl+C closes the console; nothing is left running). When the user has no
# connection of their own, it starts the dispatch-server simulator (scripts/park-sim.sh) with a
# generated park, writes a connection to it and starts the console against it; the simulator
# stops with the console. The installation's machine profile (VEXO_MACHINE, default under the
# prefix) gets random system keys of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
source scripts/ccache-env.sh
prefix=${VEXO_PREFIX:-$HOME/.local/vexo}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
# Only what is installed and started: the console, the simulators' peers, not the tests
# and benchmarks of the whole tree. Every target an install() rule names must be in this list,
# as the installation takes them all.
cmake --build build -j "$(nproc)" --target Zarvo Kolum Formex Tavrin Setrano Flasmo Voltrin Melvik Renovo Glossan Idiomset Novira Skyrelay Haltall Fidiset Keysow Launchet peer_ParkSim peer_DispPeer peer_UpdateServer
mkdir -p "$prefix"
cmake --install build >/dev/null
echo "Program tree installed in $prefix:"
find "$prefix" -maxdepth 2 -type f -perm -u+x -printf '  %P\n' | sort

zarvo="$prefix/Zarvo/Zarvo"
if [ ! -x "$zarvo" ]; then
  echo "  (Zarvo is not built; see README.md)"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  export VEXO_SCREENSHOT=${VEXO_SCREENSHOT:-$PWD/build/Zarvo-main-window.png}
fi
export VEXO_MACHINE=${VEXO_MACHINE:-$prefix/machine}
# The console's data folder, as it finds it.
if [ -n "${VEXO_HOME:-}" ]; then
  data=$VEXO_HOME
elif [ -n "${XDG_DATA_HOME:-}" ]; then
  data=$XDG_DATA_HOME/VEXO
else
  data=$HOME/.local/share/VEXO
fi
mkdir -p "$data"
pid=""
sim_run=""
stopped=0
# Ends what this script started, whatever happened: the console (asked to close, then told, then
# killed), the simulator and its folder with the park, the key and the password. Once only; a
# second Ctrl+C meanwhile hurries the console (it takes it itself) but does not cut the clean-up.
stop() {
  [ "$stopped" = 1 ] && return 0
  stopped=1
  trap '' INT TERM
  if [ -n "$pid" ]; then
    kill -INT "$pid" 2>/dev/null || true
    local n
    for n in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      if [ "$n" = 80 ]; then kill -TERM "$pid" 2>/dev/null || true; fi
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
  if [ -n "$sim_run" ]; then
    ./scripts/park-sim.sh stop "$sim_run" || true
    rm -rf "$sim_run"
    sim_run=""
  fi
}
trap stop EXIT
trap 'stop; exit 130' INT TERM
zarvo_args=()
zarvo_input=/dev/null
sim=build/tests/peers/peer_ParkSim
if [ -x "$sim" ] && [ "$("$sim" own --data "$data")" = NONE ]; then
  sim_run=$(mktemp -d "${TMPDIR:-/tmp}/vexo-sim-XXXXXX")
  declare -A simulator=()
  while read -r name value; do simulator[$name]=$value; done < <(./scripts/park-sim.sh start "$sim_run")
  if [ -z "${simulator[PORT]:-}" ]; then
    echo "The dispatch-server simulator did not start" >&2
    exit 1
  fi
  # VEXO_SHORT_DIAL=1 (or 0) sets the console's short form of the lift control window.
  short_dial=()
  if [ -n "${VEXO_SHORT_DIAL:-}" ]; then short_dial=(--short-dial "$VEXO_SHORT_DIAL"); fi
  # VEXO_SIM_DOMAIN=1 makes it a domain connection: the lift menu's unit tools appear.
  if [ "${VEXO_SIM_DOMAIN:-}" = 1 ]; then short_dial+=(--domain 1); fi
  "$sim" connect --data "$data" --port "${simulator[PORT]}" --data-port "${simulator[DATA]}" \
    --tool-port "${simulator[TOOLS]}" --user "${simulator[USER]}" "${short_dial[@]}" >/dev/null
  echo "Dispatch-server simulator on 127.0.0.1:${simulator[PORT]} (connection ParkSim)"
  # The unit's key goes on standard input, never on the command line.
  echo "Melvik straight to a park unit (its key, all zeros, on standard input): printf '%032d\\n' 0 | $prefix/Zarvo/Melvik -d<unit> -r127.0.0.1 -o${simulator[TOOLS]} -h"
  if [ -n "${simulator[KORVANE]:-}" ]; then
    echo "Structure of the earlier console for \"Вставить структуру Korvane\": ${simulator[KORVANE]}"
  fi
  # The password stays in its owner-only file: only the path is printed.
  echo "Second user for \"Сменить пользователя...\": ${simulator[USER2]} (password in ${simulator[PASSWORD2_FILE]})"
  # The switch w says the console was started with its connection: it logs on by itself. The
  # password is the simulator's own, made for this run; a bare w reads it from standard input,
  # so it is on no command line.
  zarvo_args=(-rParkSim "-u${simulator[USER]}" -w)
  zarvo_input=${simulator[PASSWORD_FILE]}
fi
# Nobody answers the connection dialog offscreen: the password switch makes it connect by itself.
if [ "${QT_QPA_PLATFORM:-}" = offscreen ] && [ ${#zarvo_args[@]} -eq 0 ] && [ $# -eq 0 ]; then
  zarvo_args=(-w)
fi
# The console's default local password (the settings mode asks for it), made once when the user
# hive has none; it lives only in an owner-only file, never on a command line or in a log.
passw_dir=${VEXO_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/VEXO}
passw_file=$passw_dir/zarvo-passw.txt
if [ -x "$sim" ]; then
  mkdir -p "$passw_dir"
  if [ ! -s "$passw_file" ]; then
    (umask 077 && head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$passw_file")
  fi
  chmod 600 "$passw_file"
  if [ "$("$sim" passw --file "$passw_file")" = SET ]; then
    echo "Settings password written to the console's profile; the password is in $passw_file"
  else
    echo "The console's profile keeps its settings password (made from $passw_file when it was set here)"
  fi
fi
echo "Data folder $data (connection list ListConnect.XML, logs LogZarvoBad/ and LogZarvoRmt/)"
echo "Starting $zarvo (Ctrl+C stops it)"
"$zarvo" "${zarvo_args[@]}" "$@" <"$zarvo_input" &
pid=$!
status=0
wait "$pid" || status=$?
pid=""
exit "$status"
