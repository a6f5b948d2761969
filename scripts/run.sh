#!/usr/bin/env bash
# Builds Therminel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
if [ -x build/app/therminel ]; then
  exec build/app/therminel
fi
# Without the window, print the reports of the bundled captured drives.
exec build/tools/report/therminel-report --captures tests/fixtures
