#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# therminel-report.exe's resources as Windows reads them: a manifest that
# runs it with the console's own rights (asInvoker), long-path aware and with
# UTF-8 as its code page, and a version block naming the file and version.
#
#   check_report_resources.sh REPORT.exe VERSION
set -uo pipefail
EXE=$1
VERSION=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
manifest=$(wrestool -x --raw -t 24 "$EXE") || { echo "FAIL: no manifest"; exit 1; }
grep -q 'level="asInvoker"' <<< "$manifest" || fail "not asInvoker"
grep -q '<longPathAware[^>]*>true</longPathAware>' <<< "$manifest" || fail "not long-path aware"
grep -q '<activeCodePage[^>]*>UTF-8</activeCodePage>' <<< "$manifest" || fail "not UTF-8 as the code page"
version=$(wrestool -x --raw -t 16 "$EXE" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -d '\000') || fail "no version block"
grep -q 'therminel-report.exe' <<< "$version" || fail "the version block does not name therminel-report.exe"
grep -q "$VERSION" <<< "$version" || fail "the version block does not say $VERSION"
[ $failures -eq 0 ] && echo ok
exit $((failures != 0))
