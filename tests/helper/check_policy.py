#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the configured polkit action of therminel-helper.

usage: check_policy.py POLICY HELPER_PATH
"""
import sys
import xml.etree.ElementTree as ET

# The person at the machine reads the disks without a password; inactive and
# remote sessions authenticate as an administrator, every time (no _keep).
DEFAULTS = {"allow_any": "auth_admin", "allow_inactive": "auth_admin", "allow_active": "yes"}


def main() -> int:
    policy, helper = sys.argv[1], sys.argv[2]
    problems = []
    root = ET.parse(policy).getroot()
    actions = root.findall("action")
    if root.tag != "policyconfig" or len(actions) != 1:
        problems.append("expected one action in a policyconfig")
    for action in actions:
        for kind, expected in DEFAULTS.items():
            value = action.findtext(f"defaults/{kind}")
            if value != expected:
                problems.append(f"{kind} is {value!r}, not {expected!r}")
        annotations = {a.get("key"): a.text for a in action.findall("annotate")}
        path = annotations.get("org.freedesktop.policykit.exec.path")
        if path != helper:
            problems.append(f"exec.path is {path!r}, the helper is installed at {helper!r}")
        if not action.findtext("message") or not action.findtext("description"):
            problems.append("the action has no message or description")
    for p in problems:
        print(f"{policy}: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
