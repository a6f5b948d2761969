#!/usr/bin/env bash
# Builds Therminel and runs every test (unit, window, fuzz smoke and VM tests).
# The test build treats every warning in the program's own code as an error.
# After ctest, each skipped test is listed with its reason (ctest shows only
# "***Skipped"), and ctest's summary line is repeated last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DTHERMINEL_WERROR=ON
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
