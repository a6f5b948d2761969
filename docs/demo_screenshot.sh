#!/usr/bin/env bash
# Takes docs/screenshot-demo.png: therminel-demo on an X server of its own
# (Xvfb with openbox) after a few presses of the update button.
# Needs xvfb, openbox, xdotool and imagemagick. Usage: docs/demo_screenshot.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
program=$build/tools/demo/therminel-demo
[ -x "$program" ] || { echo "no $program: build the target therminel-demo first" >&2; exit 1; }
out=$here/screenshot-demo.png
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

xvfb-run -a -s "-screen 0 1000x700x24" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  sleep 1
  "$1" & app=$!
  sleep 3
  # the main window: its caption starts with the title
  w=$(xdotool search --sync --name "^Therminel." | tail -1)
  for i in 1 2 3 4; do
    xdotool windowfocus --sync "$w" key alt+r
    sleep 3.5   # the update button stays locked for 3 seconds after a press
  done
  import -window root "$2/root.png"
  kill $app $wm
' _ "$program" "$scratch"
convert "$scratch/root.png" -trim +repage "$out"
echo "$out"
