#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The textfile units as `cmake --install` puts them: staged with DESTDIR, the
# service's ExecStart names the installed therminel-report, and both units
# pass `systemd-analyze verify` without a single complaint.
# Usage: systemd_units_test.sh BUILD_DIR PREFIX UNIT_DIR
set -euo pipefail
build=$1 prefix=$2 unitdir=$3
case $unitdir in /*) ;; *) unitdir=$prefix/$unitdir ;; esac
if ! command -v systemd-analyze >/dev/null; then echo "systemd-analyze not installed"; exit 77; fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" >/dev/null
service=$stage$unitdir/therminel-textfile.service
timer=$stage$unitdir/therminel-textfile.timer
[ -f "$service" ] && [ -f "$timer" ] || { echo "units not installed under $unitdir"; exit 1; }
[ -f "$stage$prefix/share/therminel/prometheus/therminel.rules.yml" ] || { echo "rules not installed"; exit 1; }

exec_start=$(sed -n 's/^ExecStart=//p' "$service")
expected="$prefix/bin/therminel-report --prometheus --no-wake --output /var/lib/prometheus/node-exporter/therminel.prom"
[ "$exec_start" = "$expected" ] || { echo "ExecStart is '$exec_start', expected '$expected'"; exit 1; }
[ -x "$stage$prefix/bin/therminel-report" ] || { echo "therminel-report not installed"; exit 1; }

# verify wants the command to exist: the same units with the staged binary's path.
mkdir "$stage/verify"
sed "s#^ExecStart=$prefix/bin/#ExecStart=$stage$prefix/bin/#" "$service" > "$stage/verify/therminel-textfile.service"
cp "$timer" "$stage/verify/"
# The man page is checked where it is built; here only the units.
out=$(systemd-analyze verify --man=no "$stage/verify/therminel-textfile.service" "$stage/verify/therminel-textfile.timer" 2>&1) || {
    echo "$out"; exit 1; }
[ -z "$out" ] || { echo "systemd-analyze verify complained:"; echo "$out"; exit 1; }
echo "units verified"
