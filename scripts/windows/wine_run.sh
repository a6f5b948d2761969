#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under wine64 in a Wine prefix of its own, made on
# first use: no display, no Mono or Gecko installers, nothing of the user's
# own ~/.wine touched. The build uses it as the emulator of its tests.
#
#   wine_run.sh PREFIX PROGRAM.exe [ARG ...]
set -euo pipefail
PREFIX=$1
shift
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
mkdir -p "$PREFIX"
export WINEPREFIX
WINEPREFIX=$(cd "$PREFIX" && pwd)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.therminel-ready" ]; then
  # Tests start in parallel: one makes the prefix, the others wait for it.
  exec 9>"$WINEPREFIX/.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.therminel-ready" ]; then
    "$WINE" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w
    # Debian's IPA fonts where the Windows fonts would be, for the window's tests.
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    for font in /usr/share/fonts/opentype/ipafont-gothic/*.ttf /usr/share/fonts/opentype/ipafont-mincho/*.ttf; do
      if [ -e "$font" ]; then cp -L "$font" "$WINEPREFIX/drive_c/windows/Fonts/"; fi
    done
    touch "$WINEPREFIX/.therminel-ready"
  fi
  flock -u 9
  exec 9>&-
fi
exec "$WINE" "$@"
