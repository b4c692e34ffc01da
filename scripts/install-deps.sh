#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache lld clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libssl-dev openssl zlib1g-dev
  qt6-base-dev qt6-translations-l10n fonts-liberation2 fonts-dejavu-core
  libsdbus-c++-dev libsystemd-dev dbus-daemon
  poppler-utils unzip libxlsxwriter-dev xdg-utils
  portaudio19-dev libavcodec-dev libwebrtc-audio-processing-dev
  unixodbc-dev odbc-postgresql postgresql
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
