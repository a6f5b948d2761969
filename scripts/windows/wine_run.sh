#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under wine64 with no display, in a Wine prefix of
# its own made on first use (wine_prefix.sh). The build uses it as the
# emulator of its tests.
#
#   wine_run.sh PREFIX PROGRAM.exe [ARG ...]
set -euo pipefail
PREFIX=$1
shift
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
"$(dirname "$0")/wine_prefix.sh" "$PREFIX"
export WINEPREFIX
WINEPREFIX=$(cd "$PREFIX" && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exec "$WINE" "$@"
