#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs PROGRAM on an X server of its own (Xvfb with openbox), takes the screen
# four seconds later and writes it to OUT, trimmed to the window and its
# frame. Used by docs/screenshot.sh and docs/screenshot_20_drives.sh.
# Usage: docs/window_picture.sh PROGRAM OUT
set -euo pipefail
program=$1
out=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

xvfb-run -a -s "-screen 0 1000x700x24" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  sleep 1
  "$1" & app=$!
  sleep 4
  import -window root "$2/root.png"
  kill $app $wm
' _ "$program" "$scratch"
# The root window is black around the window: trim it away.
convert "$scratch/root.png" -trim +repage "$out"
echo "$out"
