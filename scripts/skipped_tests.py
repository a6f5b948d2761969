#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints each skipped test of a ctest run with the reason it gave.

usage: skipped_tests.py JUNIT_XML

ctest marks a skipped test "***Skipped" and, even with --output-on-failure,
never shows why. This reads the JUnit file that ctest --output-junit wrote:
for a GoogleTest test the text of its GTEST_SKIP() (the lines between
"...: Skipped" and "[  SKIPPED ]"), for any other test the last line it
printed (a script that exits with its SKIP_RETURN_CODE says why first).
Prints nothing when no test was skipped.
"""
import sys
import xml.etree.ElementTree as ET


def reason(output, fallback):
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            said = []
            for rest in lines[i + 1:]:
                if rest.startswith("[  SKIPPED ]"):
                    break
                if rest.strip():
                    said.append(rest.strip())
            if said:
                return " ".join(said)
    printed = [line.strip() for line in lines if line.strip()]
    return printed[-1] if printed else fallback


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    try:
        cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
    except (OSError, ET.ParseError) as e:
        sys.exit(f"skipped_tests.py: cannot read {sys.argv[1]}: {e}")
    skipped = []
    for case in cases:
        mark = case.find("skipped")
        if mark is None:
            continue
        out = case.find("system-out")
        skipped.append((case.get("name"), reason((out.text or "") if out is not None else "", mark.get("message", ""))))
    if skipped:
        print(f"\nSkipped tests and why ({len(skipped)}):")
        for name, why in skipped:
            print(f"  {name}: {why}")


if __name__ == "__main__":
    main()
