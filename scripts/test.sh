#!/usr/bin/env bash
# Builds Therminel and runs every test (unit, window, fuzz smoke and VM tests).
# The test build treats every warning in the program's own code as an error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh -DTHERMINEL_WERROR=ON
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
