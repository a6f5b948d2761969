#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Therminel and runs every test (unit, window, fuzz smoke and VM tests).
# The test build treats every warning in the program's own code as an error.
# After each ctest run, each skipped test is listed with its reason (ctest
# shows only "***Skipped"), and ctest's summary line is repeated last. Then the
# Windows build: the unit tests of smart/, device/ and tools/report/ and
# therminel-report.exe, under wine64 (no display), its outputs compared with
# the Linux build's. Last, the program and its tests built again with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, and the unit
# and window tests run there, where any finding ends its test with a failure.
# Arguments go to the Linux ctest runs. Every part runs; any failure fails the
# command.
set -euo pipefail
cd "$(dirname "$0")/.."

# run_ctest BUILD_DIR CTEST_ARGS...: ctest's status.
run_ctest() {
  local dir=$1
  shift
  local results="$PWD/$dir/ctest-results.xml"
  rm -f "$results"
  set +e
  ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --output-junit "$results" "$@" | tee "$dir/ctest-output.txt"
  local status=${PIPESTATUS[0]}
  set -e
  if [ -f "$results" ]; then
    scripts/skipped_tests.py "$results" || true
    grep -E '^[0-9]+% tests passed' "$dir/ctest-output.txt" || true
  fi
  return "$status"
}

scripts/build.sh -DTHERMINEL_WERROR=ON
status=0
run_ctest build "$@" || status=$?

windows_log=build/ctest-windows-output.txt
set +e
THERMINEL_LINUX_REPORT=build/tools/report/therminel-report scripts/build_windows.sh >/dev/null &&
  ctest --test-dir build-windows --output-on-failure -j4 > "$windows_log" 2>&1
windows=$?
set -e
if [ "$windows" -ne 0 ] && [ -f "$windows_log" ]; then cat "$windows_log"; fi
[ -f "$windows_log" ] && echo "Windows build under Wine: $(grep -E '^[0-9]+% tests passed' "$windows_log" || echo 'no tests ran')"
[ "$status" -eq 0 ] && status=$windows

# Left out: the package, VM and soak tests (long, and nothing there that the
# unit tests don't reach) and the fuzz tests (the fuzzers have sanitizers of
# their own).
echo "Sanitizer build (build-asan/)..." >&2
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHERMINEL_SANITIZE=ON \
  -DTHERMINEL_BENCH=OFF -DTHERMINEL_DEMO=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_ctest build-asan -LE 'package|vm|soak|fuzz' "$@" || status=$?
exit "$status"
