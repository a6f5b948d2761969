#!/usr/bin/env bash
# Builds Therminel and runs every test (unit, window, fuzz smoke and VM tests);
# then builds the program and its tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs the unit and window tests
# there, where any finding ends its test with a failure. Arguments go to both
# ctest runs. The test build treats every warning in the program's own code as
# an error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DTHERMINEL_WERROR=ON
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@" || status=$?

# Left out: the package, VM and soak tests (long, and nothing there that the
# unit tests don't reach) and the fuzz tests (the fuzzers have sanitizers of
# their own).
echo "Sanitizer build (build-asan/)..." >&2
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTHERMINEL_SANITIZE=ON \
  -DTHERMINEL_BENCH=OFF -DTHERMINEL_DEMO=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -LE 'package|vm|soak|fuzz' "$@" || status=$?
exit "$status"
