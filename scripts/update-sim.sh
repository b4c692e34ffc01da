#!/bin/sh
# The update service against a private message bus: `start RUN_DIR` lays the installed Renovo
# (from the program tree scripts/run.sh installs, default ~/.local/vexo) into RUN_DIR/install,
# starts a dbus-daemon there with the service's bus policy and Renovo on it, and prints the bus
# address for the clients (BUS_ADDRESS …); after its last client left, the bus starts it again
# for the next. `stop RUN_DIR` ends both.
set -eu
cmd=${1:-}
run=${2:-}
if [ -z "$cmd" ] || [ -z "$run" ]; then
  echo "usage: $0 start|stop RUN_DIR" >&2
  exit 2
fi
prefix=${VEXO_PREFIX:-$HOME/.local/vexo}
case "$cmd" in
start)
  if [ ! -x "$prefix/Renovo/Renovo" ]; then
    echo "Renovo is not installed in $prefix (run scripts/run.sh or cmake --install build --prefix $prefix)" >&2
    exit 1
  fi
  mkdir -p "$run/install/Renovo"
  cp "$prefix/Renovo/Renovo" "$run/install/Renovo/Renovo"
  mkdir -p "$run/services"
  printf '[D-BUS Service]\nName=org.vexo.Renovo\nExec=%s\n' "$run/install/Renovo/Renovo" \
    >"$run/services/org.vexo.Renovo.service"
  conf="$run/bus.conf"
  {
    echo '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
    echo ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
    echo "<busconfig><type>session</type><listen>unix:path=$run/bus</listen><auth>EXTERNAL</auth>"
    echo '<policy context="default"><allow send_destination="*"/><allow own="*"/><allow receive_sender="*"/></policy>'
    # The service's own rules come last and hold over the open default above.
    sed -n '/<policy user/,/<\/busconfig>/p' "$prefix/Renovo/org.vexo.Renovo.conf" | sed '$d'
    # The bus starts the service again for the first client after it ended.
    echo "<servicedir>$run/services</servicedir></busconfig>"
  } >"$conf"
  dbus-daemon --config-file="$conf" --nofork --print-address=3 3>"$run/address" 2>/dev/null &
  echo $! >"$run/dbus.pid"
  while [ ! -s "$run/address" ]; do sleep 0.1; done
  address=$(head -n1 "$run/address")
  VEXO_RENOVO_BUS="$address" VEXO_SYSTEMD_UNIT_DIR="$run/units" "$run/install/Renovo/Renovo" &
  echo $! >"$run/renovo.pid"
  echo "BUS_ADDRESS $address"
  echo "Installation root $run/install (log $run/install/Renovo/BadUpdate)"
  ;;
stop)
  for f in renovo dbus; do
    if [ -f "$run/$f.pid" ]; then
      kill "$(cat "$run/$f.pid")" 2>/dev/null || true
      rm -f "$run/$f.pid"
    fi
  done
  ;;
*)
  echo "usage: $0 start|stop RUN_DIR" >&2
  exit 2
  ;;
esac
