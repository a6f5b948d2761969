#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the pictures of therminel-demo in README.md, on an X server of its own
# (Xvfb with openbox): docs/screenshot-demo.png (the window after four presses
# of the update button), docs/screenshot-dialog.png (the update-interval
# dialog) and docs/screenshot-compact.png (the window shrunk to its top
# strip), the last two with their window frames. Also prints the compact
# window's outer size, whose width must be 680 whatever the frame.
# Needs xvfb, openbox, xdotool and imagemagick.
# Usage: docs/demo_screenshots.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
program=$build/tools/demo/therminel-demo
[ -x "$program" ] || { echo "no $program: build the target therminel-demo first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

xvfb-run -a -s "-screen 0 1000x700x24" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  sleep 1
  "$1" & app=$!
  sleep 3
  # The main window: its caption starts with the title.
  w=$(xdotool search --sync --name "^Therminel." | tail -1)
  for i in 1 2 3 4; do
    xdotool windowfocus --sync "$w" key alt+r
    sleep 3.5   # the update button stays locked for 3 seconds after a press
  done
  import -window root "$2/root.png"
  # The interval button (Alt+S) opens the dialog; Esc leaves it.
  xdotool windowfocus --sync "$w" key alt+s
  sleep 1.5
  d=$(xdotool search --sync --name "^更新時間設定$" | tail -1)
  import -frame -window "$d" "$2/dialog.png"
  xdotool key Escape
  sleep 1
  # The size button (Alt+V) shrinks the window to its top strip.
  xdotool windowfocus --sync "$w" key alt+v
  sleep 1.5
  import -frame -window "$w" "$2/compact.png"
  kill $app $wm
' _ "$program" "$scratch"
# The root window is black around the main window: trim it away.
convert "$scratch/root.png" -trim +repage "$here/screenshot-demo.png"
cp "$scratch/dialog.png" "$here/screenshot-dialog.png"
cp "$scratch/compact.png" "$here/screenshot-compact.png"
echo "compact view, outer size: $(identify -format '%wx%h' "$here/screenshot-compact.png")"
echo "$here/screenshot-demo.png $here/screenshot-dialog.png $here/screenshot-compact.png"
