#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/screenshot-window.png: the main window, in its theme and with its
# frame, on an X server of its own (Xvfb with openbox), on the captured drives
# of tests/fixtures. Usage: docs/screenshot.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
program=$build/tests/ui/therminel_screenshot
[ -x "$program" ] || { echo "no $program: build the target therminel_screenshot first" >&2; exit 1; }
"$here/window_picture.sh" "$program" "$here/screenshot-window.png"
