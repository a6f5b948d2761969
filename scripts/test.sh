#!/usr/bin/env bash
# Builds Therminel and runs every test (unit, window, fuzz smoke and VM tests).
# The test build treats every warning in the program's own code as an error.
# After ctest, each skipped test is listed with its reason (ctest shows only
# "***Skipped"), and ctest's summary line is repeated last. Then the Windows
# build: the unit tests of smart/, device/ and tools/report/ and
# therminel-report.exe, under wine64 (no display), its outputs compared with
# the Linux build's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DTHERMINEL_WERROR=ON
results="$PWD/build/ctest-results.xml"
rm -f "$results"
set +e
ctest --test-dir build --output-on-failure -j"$(nproc)" --output-junit "$results" "$@" | tee build/ctest-output.txt
status=${PIPESTATUS[0]}
windows_log=build/ctest-windows-output.txt
THERMINEL_LINUX_REPORT=build/tools/report/therminel-report scripts/build_windows.sh >/dev/null &&
  ctest --test-dir build-windows --output-on-failure -j4 > "$windows_log" 2>&1
windows=$?
set -e
if [ "$windows" -ne 0 ] && [ -f "$windows_log" ]; then cat "$windows_log"; fi
[ -f "$windows_log" ] && echo "Windows build under Wine: $(grep -E '^[0-9]+% tests passed' "$windows_log" || echo 'no tests ran')"
if [ -f "$results" ]; then
  scripts/skipped_tests.py "$results" || true
  grep -E '^[0-9]+% tests passed' build/ctest-output.txt || true
fi
[ "$status" -eq 0 ] && status=$windows
exit "$status"
