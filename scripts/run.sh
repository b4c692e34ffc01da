#!/usr/bin/env bash
# Installs what is missing, builds the programs and lays out the program tree under a prefix
# (default ~/.local/vexo), then says what it holds.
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
if ! find "$prefix" -maxdepth 2 -type f -perm -u+x | grep -q .; then
  echo "  (no programs yet: the shared library and its tests are built; see README.md)"
fi
