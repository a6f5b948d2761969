#!/usr/bin/env bash
# Builds Therminel and runs every test (unit, window, fuzz smoke and VM tests),
# then the Windows build's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
# The Windows build: the unit tests of smart/, device/ and tools/report/ and
# therminel-report.exe, under wine64 (no display), its outputs compared with
# the Linux build's.
THERMINEL_LINUX_REPORT=build/tools/report/therminel-report scripts/build_windows.sh >/dev/null
ctest --test-dir build-windows --output-on-failure -j4
