#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package of Therminel, installs it with apt (so that
# `apt-get remove therminel` takes it away whole) and starts the program.
# The disk helper must sit at its fixed, root-owned path for polkit to start it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
work=build/package-run
log="$PWD/$work/dpkg-buildpackage.log"
echo "run.sh: building the Debian package (dpkg-buildpackage); this takes a minute or two and prints nothing meanwhile." >&2
echo "run.sh: to follow it: tail -f $log" >&2
started=$SECONDS
deb=$(scripts/build_deb.py "$work")
echo "run.sh: built $deb in $((SECONDS - started)) s; installing it with apt-get" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb"
echo "run.sh: starting /usr/bin/therminel" >&2
exec /usr/bin/therminel
