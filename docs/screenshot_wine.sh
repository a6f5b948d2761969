#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/screenshot-window-wine.png: Therminel.exe from the Windows zip
# under Wine on an X server of its own, with Debian's IPA fonts in the Wine
# prefix for the Japanese texts (the client area: with no window manager,
# Wine leaves the frame unpainted). Under Wine no disk answers the SMART
# requests, so the window has no drives. Usage: docs/screenshot_wine.sh
# [windows-build-dir] (after scripts/build_windows.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-windows}" && pwd)
zip=$(ls "$build"/therminel-*-windows-x64.zip)
"$here/../tests/windows/wine_prefix.sh" "$build/wine-window"
python3 "$here/../tests/windows/wine_window_test.py" \
  --probe "$build/tests/windows/window_probe.exe" --prefix "$build/wine-window" \
  --zip "$zip" --expect-list "$here/../tests/windows/zip_contents.txt" \
  --screenshot "$here/screenshot-window-wine.png"
