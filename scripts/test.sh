#!/usr/bin/env bash
# Builds Therminel and runs every test (unit, window, fuzz smoke and VM tests).
# Then lists each skipped test with its reason (ctest shows only "***Skipped")
# and repeats ctest's summary line last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
results="$PWD/build/ctest-results.xml"
rm -f "$results"
set +e
ctest --test-dir build --output-on-failure -j"$(nproc)" --output-junit "$results" "$@" | tee build/ctest-output.txt
status=${PIPESTATUS[0]}
set -e
if [ -f "$results" ]; then
  scripts/skipped_tests.py "$results" || true
  grep -E '^[0-9]+% tests passed' build/ctest-output.txt || true
fi
exit "$status"
