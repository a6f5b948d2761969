#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a Wine prefix for the Windows programs and tests in PREFIX, once:
# later calls find it ready. No display, no Mono or Gecko installers, nothing
# of the user's own ~/.wine touched, and Debian's IPA fonts in its Fonts
# folder, where the Windows fonts would be. Callers may run in parallel: one
# makes the prefix, the others wait for it.
#
#   wine_prefix.sh PREFIX
set -euo pipefail
PREFIX=$1
# The name of the marker changes with what a ready prefix holds, so that an
# older prefix is brought up to date.
READY=.therminel-ready-2
if [ -f "$PREFIX/$READY" ]; then exit 0; fi
mkdir -p "$PREFIX"
export WINEPREFIX
WINEPREFIX=$(cd "$PREFIX" && pwd)
# Debian keeps wine64 and wineserver outside PATH.
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec 9>"$WINEPREFIX/.lock"
flock 9
if [ -f "$WINEPREFIX/$READY" ]; then exit 0; fi
# wineboot needs no display; keep it from opening one.
env -u DISPLAY -u WAYLAND_DISPLAY "$WINE" wineboot -i >/dev/null 2>&1
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in /usr/share/fonts/opentype/ipafont-gothic/*.ttf /usr/share/fonts/opentype/ipafont-mincho/*.ttf; do
  if [ -e "$font" ]; then cp -L "$font" "$fonts/"; fi
done
# Qt's offscreen platform on Windows reads the fonts of one folder, named by
# QT_QPA_FONTDIR. Wine hands no QT_* variable of the Unix environment to its
# programs, so the prefix's own environment names the folder.
env -u DISPLAY -u WAYLAND_DISPLAY "$WINE" reg add 'HKCU\Environment' /v QT_QPA_FONTDIR \
  /t REG_SZ /d 'C:\windows\Fonts' /f >/dev/null 2>&1
"$WINESERVER" -w
touch "$WINEPREFIX/$READY"
