#!/usr/bin/env bash
# Takes docs/screenshot-window-wine.png: the Windows build's window under
# Wine, on the captured drives of tests/fixtures, with Debian's IPA fonts in
# the Wine prefix for the Japanese texts. Usage: docs/screenshot_wine.sh
# [windows-build-dir] (after scripts/build_windows.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-windows}" && pwd)
program=$build/tests/ui/therminel_screenshot.exe
[ -f "$program" ] || { echo "no $program: run scripts/build_windows.sh first" >&2; exit 1; }
qt_bin=$build/qt6-mingw/install/bin
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
win() { local p; p=$(cd "$1" && pwd); echo "Z:${p//\//\\}"; }
"$here/../tests/windows/wine_prefix.sh" "$build/wine-window"
python3 "$here/../tests/windows/wine_window_test.py" \
  --probe "$build/tests/windows/window_probe.exe" --prefix "$build/wine-window" \
  --app-dir "$(dirname "$program")" --exe therminel_screenshot.exe \
  --wine-path "$(win "$qt_bin");$(win "$runtime");$(win /usr/x86_64-w64-mingw32/lib)" \
  --screenshot "$here/screenshot-window-wine.png"
echo "$here/screenshot-window-wine.png"
