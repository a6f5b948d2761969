#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/screenshot-window-wine.png: the Windows build's window under
# Wine on an X server of its own, on the windows platform, with Debian's IPA
# fonts in the Wine prefix for the Japanese texts. Wine's disks answer no
# SMART request, so the window is the one of therminel_screenshot.exe, on
# the captured drives of tests/fixtures as docs/screenshot.sh shows them on
# Linux. The picture is of the client area: with no window manager, Wine
# leaves the frame unpainted. Usage: docs/screenshot_wine.sh
# [windows-build-dir] (after scripts/build_windows.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-windows}" && pwd)
"$here/../scripts/windows/wine_prefix.sh" "$build/wine-window"
python3 "$here/../tests/windows/wine_window_test.py" \
  --probe "$build/tests/windows/window_probe.exe" --prefix "$build/wine-window" \
  --app-dir "$build/tests/ui" --exe therminel_screenshot.exe \
  --screenshot "$here/screenshot-window-wine.png"
