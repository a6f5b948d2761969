#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/screenshot-20-drives.png: the main window on 20 captured drives
# after 30 refreshes (every line holding 30 points), in its theme and with
# its frame, on an X server of its own (Xvfb with openbox).
# Usage: docs/screenshot_20_drives.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
program=$build/tests/ui/therminel_screenshot_20_drives
[ -x "$program" ] || { echo "no $program: build the target therminel_screenshot_20_drives first" >&2; exit 1; }
"$here/window_picture.sh" "$program" "$here/screenshot-20-drives.png"
