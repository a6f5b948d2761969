#!/usr/bin/env bash
# Builds the Debian package of Therminel, installs it with apt (so that
# `apt-get remove therminel` takes it away whole) and starts the program.
# The disk helper must sit at its fixed, root-owned path for polkit to start it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
deb=$(scripts/build_deb.py build/package-run)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb"
exec /usr/bin/therminel
