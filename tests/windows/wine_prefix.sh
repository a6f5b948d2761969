#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a Wine prefix for the Windows tests in PREFIX (once; later calls
# find it ready): no display, no Mono or Gecko installers, and Debian's IPA
# fonts in its Fonts folder, where the Windows fonts would be.
#
#   wine_prefix.sh PREFIX
set -euo pipefail
PREFIX=$1
if [ -f "$PREFIX/.therminel-ready" ]; then exit 0; fi
mkdir -p "$PREFIX"
export WINEPREFIX
WINEPREFIX=$(cd "$PREFIX" && pwd)
# Debian keeps wine64 and wineserver outside PATH.
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# wineboot needs no display; keep it from opening one.
env -u DISPLAY -u WAYLAND_DISPLAY "$WINE" wineboot -i >/dev/null 2>&1
"$WINESERVER" -w
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in /usr/share/fonts/opentype/ipafont-gothic/*.ttf /usr/share/fonts/opentype/ipafont-mincho/*.ttf; do
  [ -e "$font" ] && cp -L "$font" "$fonts/"
done
touch "$PREFIX/.therminel-ready"
