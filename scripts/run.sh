#!/usr/bin/env bash
# Builds Therminel, installs it (the disk helper must sit at its fixed,
# root-owned path for polkit to start it) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# polkit reads actions only from /usr/share/polkit-1/actions.
cmake -S . -B build -DTHERMINEL_POLKIT_ACTIONS_DIR=/usr/share/polkit-1/actions >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
$SUDO cmake --install build >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/CMakeCache.txt)
exec "$prefix/bin/therminel"
