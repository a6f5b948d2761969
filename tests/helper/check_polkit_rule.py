#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the polkit rule that README.md and the manual pages show, with which
an administrator asks for the password again at the machine too.

usage: check_polkit_rule.py POLICY README PAGE...

The rule must be the same text in every document, name the action that
POLICY defines, and, run as polkit runs it (node stands in for polkit's
JavaScript interpreter where it is installed), answer AUTH_ADMIN for that
action and nothing for any other.
"""
import json
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET


def readme_rule(path):
    text = open(path, encoding="utf-8").read()
    m = re.search(r"<!-- polkit-rule -->\n```javascript\n(.*?)```", text, re.S)
    return m.group(1) if m else None


def page_rule(path):
    text = open(path, encoding="utf-8").read()
    m = re.search(r"^\.nf\n(.*?polkit\.addRule.*?)^\.fi$", text, re.S | re.M)
    return m.group(1) if m else None


# polkit's rules see `polkit` with addRule and Result; this stand-in keeps the
# rules added and asks each of them about two actions, as polkit would.
HARNESS = """
const rules = [];
const polkit = {Result: {NO: "no", YES: "yes", AUTH_SELF: "auth_self", AUTH_SELF_KEEP: "auth_self_keep",
                         AUTH_ADMIN: "auth_admin", AUTH_ADMIN_KEEP: "auth_admin_keep", NOT_HANDLED: null},
                addRule: (f) => rules.push(f), log: () => {}};
%s
const subject = {active: true, local: true, user: "someone", isInGroup: () => false};
const ask = (id) => { for (const r of rules) { const v = r({id: id, lookup: () => ""}, subject); if (v) return v; } return null; };
process.stdout.write(JSON.stringify({rules: rules.length, ours: ask(%s), other: ask("org.freedesktop.udisks2.filesystem-mount")}));
"""


def main():
    policy, readme, pages = sys.argv[1], sys.argv[2], sys.argv[3:]
    action = ET.parse(policy).getroot().find("action").get("id")
    problems = []
    rules = {readme: readme_rule(readme)}
    rules.update({page: page_rule(page) for page in pages})
    for path, rule in rules.items():
        if rule is None:
            problems.append(f"{path}: no polkit rule shown")
    shown = {r for r in rules.values() if r is not None}
    if len(shown) > 1:
        problems.append("the documents show different rules: " + ", ".join(rules))
    rule = next(iter(shown), None)
    if rule is not None and f'action.id == "{action}"' not in rule:
        problems.append(f"the rule does not name the action {action}")
    node = shutil.which("node") or shutil.which("nodejs")
    if rule is not None and node:
        out = subprocess.run([node, "-e", HARNESS % (rule, json.dumps(action))], capture_output=True, text=True)
        if out.returncode != 0:
            problems.append(f"the rule does not run: {out.stderr.strip()}")
        else:
            got = json.loads(out.stdout)
            if got != {"rules": 1, "ours": "auth_admin", "other": None}:
                problems.append(f"the rule answers {got}, not auth_admin for {action} alone")
    elif rule is not None:
        print("node is not installed: the rule's text is checked, not run")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
