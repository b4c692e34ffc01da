#!/bin/sh
# The update service against a private message bus: `start RUN_DIR` lays the installed Renovo
# (from the program tree scripts/run.sh installs, default ~/.local/vexo) into RUN_DIR/install,
# starts a dbus-daemon there with the service's bus policy and Renovo on it, and prints the bus
# address for the clients (BUS_ADDRESS …); after its last client left, the bus starts it again
# for the next. `stop RUN_DIR` ends both.
#
# It also plays the maker's update server: a fresh Ed25519 key pair (the public half goes into the
# run's machine hive, RUN_DIR/machine, as the service's pinned key), a test CA with a certificate
# for 127.0.0.1, and RUN_DIR/server, a copy of the installed program tree with one file changed
# (Renovo/renovo.service) and a software description Soft.xml listing every file. peer_UpdateServer
# (from the build folder, VEXO_BUILD, default build) serves it over HTTPS and signs its manifest;
# the service trusts the CA and finds the description's address in Renovo.XML ("PathStruct").
# Prints "UPDATE_URL <url>"; the server's requests are in RUN_DIR/server.out.
set -eu
cmd=${1:-}
run=${2:-}
if [ -z "$cmd" ] || [ -z "$run" ]; then
  echo "usage: $0 start|stop RUN_DIR" >&2
  exit 2
fi
prefix=${VEXO_PREFIX:-$HOME/.local/vexo}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXO_BUILD:-$repo/build}
case "$build" in /*) ;; *) build="$repo/$build" ;; esac

# The description's line of one file of the served tree.
file_line() {
  rel=$1
  dir=$(dirname "$rel")
  [ "$dir" = . ] && dir=
  len=$(stat -c %s "$run/server/$rel")
  crc=$(gzip -c "$run/server/$rel" | tail -c 8 | head -c 4 | od -An -tu4 | tr -d ' ')
  # The service's own program is TypFile 1; the rest are plain files, no service or COM server.
  typ=0
  [ "$rel" = Renovo/Renovo ] && typ=1
  printf '<File Name="%s" Directory="%s" Order="%d" TypFile="%s" TypUpdate="2" Date="%s" Len="%s" CRC="%s"/>' \
    "$(basename "$rel")" "$(printf '%s' "$dir" | tr / '\\')" "$order" "$typ" "$(date +%d.%m.%Y)" "$len" "$crc"
}

start_server() {
  server=$build/tests/peers/peer_UpdateServer
  if [ ! -x "$server" ]; then
    echo "peer_UpdateServer is not built in $build (run scripts/run.sh)" >&2
    exit 1
  fi
  openssl genpkey -algorithm ed25519 -out "$run/maker.pem" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\n' >"$run/server.ext"
  openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$run/ca.key" \
    -out "$run/ca.pem" -subj "/CN=Update simulator CA" -days 30 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$run/server.key" \
    -out "$run/server.csr" -subj /CN=127.0.0.1 2>/dev/null
  openssl x509 -req -in "$run/server.csr" -CA "$run/ca.pem" -CAkey "$run/ca.key" -CAcreateserial \
    -out "$run/server.pem" -days 30 -extfile "$run/server.ext" 2>/dev/null
  rm -rf "$run/server"
  cp -r "$prefix" "$run/server"
  echo "# changed on the update server" >>"$run/server/Renovo/renovo.service"
  mkdir -p "$run/machine"
  key=$(openssl pkey -in "$run/maker.pem" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -s ' \n' ' ')
  printf '[VEXO\\Renovo]\nUpdateKey=binary:%s\n' "$key" >"$run/machine/Profile.txt"
  "$server" --root "$run/server" --description /Soft.xml --key "$run/maker.pem" \
    --tls "$run/server.pem" "$run/server.key" --no-stdin --timeout 0 >"$run/server.out" 2>&1 &
  echo $! >"$run/server.pid"
  while ! grep -q '^PORT ' "$run/server.out" 2>/dev/null; do sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$run/server.out" | head -n1)
  url="https://127.0.0.1:$port/Soft.xml"
  order=0
  {
    printf '<SoftWare Name="VEXO" Description="Update simulator" Version="1.0.0" Date="%s" Url="https://127.0.0.1:%s/">' \
      "$(date +%d.%m.%Y)" "$port"
    (cd "$run/server" && find . -type f ! -name Soft.xml | sed 's|^\./||' | sort) | while read -r rel; do
      order=$((order + 1))
      file_line "$rel"
    done
    printf '</SoftWare>'
  } | iconv -f UTF-8 -t UTF-16LE >"$run/soft.tmp"
  { printf '\377\376'; cat "$run/soft.tmp"; } >"$run/server/Soft.xml"
  rm -f "$run/soft.tmp"
  guid=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n' | tr a-f A-F)
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Renovo PathStruct="%s" NameSoft="VEXO" GUID="%s"/>\n' "$url" "$guid" \
    >"$run/install/Renovo/Renovo.XML"
  chmod 600 "$run/install/Renovo/Renovo.XML"
}

case "$cmd" in
start)
  if [ ! -x "$prefix/Renovo/Renovo" ]; then
    echo "Renovo is not installed in $prefix (run scripts/run.sh or cmake --install build --prefix $prefix)" >&2
    exit 1
  fi
  mkdir -p "$run/install/Renovo"
  cp "$prefix/Renovo/Renovo" "$run/install/Renovo/Renovo"
  start_server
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
  # What the bus starts inherits the simulator's hive and CA.
  export VEXO_MACHINE="$run/machine" VEXO_RENOVO_CA_FILE="$run/ca.pem" VEXO_SYSTEMD_UNIT_DIR="$run/units"
  dbus-daemon --config-file="$conf" --nofork --print-address=3 3>"$run/address" 2>/dev/null &
  echo $! >"$run/dbus.pid"
  while [ ! -s "$run/address" ]; do sleep 0.1; done
  address=$(head -n1 "$run/address")
  VEXO_RENOVO_BUS="$address" VEXO_SYSTEMD_UNIT_DIR="$run/units" "$run/install/Renovo/Renovo" &
  echo $! >"$run/renovo.pid"
  echo "BUS_ADDRESS $address"
  echo "UPDATE_URL $url"
  echo "Installation root $run/install (log $run/install/Renovo/BadUpdate)"
  ;;
stop)
  for f in renovo dbus server; do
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
