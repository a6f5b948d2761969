#!/bin/sh
# SPDX-License-Identifier: MIT
# usage: skipped_tests_test.sh SKIPPED_TESTS_PY
# Runs ctest on a throwaway project with a GoogleTest-style skip, a script
# that exits 77 and a test that passes, and checks what the script prints.
set -eu
script=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat > "$dir/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(skips NONE)
enable_testing()
add_test(NAME Disk.NeedsRoot COMMAND sh -c "echo '[ RUN      ] Disk.NeedsRoot'; echo 'disk_test.cpp:12: Skipped'; echo 'needs root,'; echo 'to become a user'; echo '[  SKIPPED ] Disk.NeedsRoot (0 ms)'")
set_tests_properties(Disk.NeedsRoot PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME units COMMAND sh -c "echo checking; echo 'systemd-analyze not installed'; exit 77")
set_tests_properties(units PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME passes COMMAND sh -c "echo 'fine: Skipped'")
CMAKE
cmake -S "$dir" -B "$dir/build" >/dev/null
ctest --test-dir "$dir/build" --output-junit "$dir/results.xml" >/dev/null
got=$(python3 "$script" "$dir/results.xml")
expected=$(printf '\nSkipped tests and why (2):\n  Disk.NeedsRoot: needs root, to become a user\n  units: systemd-analyze not installed')
if [ "$got" != "$expected" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$got" >&2
  exit 1
fi
# A run without skips prints nothing.
ctest --test-dir "$dir/build" -R passes --output-junit "$dir/none.xml" >/dev/null
[ -z "$(python3 "$script" "$dir/none.xml")" ] || { echo "output for a run without skips" >&2; exit 1; }
echo ok
