#!/usr/bin/env bash
# Installs what is missing, builds the programs, lays out the program tree under a prefix
# (default ~/.local/vexo) and starts the console Zarvo from it. Without a display it runs
# offscreen and writes a screenshot of its main window (the path is printed). It runs until
# interrupted (Ctrl+C closes the console; nothing is left running).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
prefix=${VEXO_PREFIX:-$HOME/.local/vexo}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build build -j "$(nproc)"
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
  # Nobody answers the connection dialog offscreen: the password switch makes it connect by itself.
  if [ $# -eq 0 ]; then set -- -w; fi
fi
pid=""
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
}
trap stop EXIT
trap 'exit 130' INT TERM
echo "Starting $zarvo (Ctrl+C stops it)"
"$zarvo" "$@" &
pid=$!
wait "$pid" || true
pid=""
