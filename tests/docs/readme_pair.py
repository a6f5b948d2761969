#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that two READMEs, one a translation of the other, give the same
commands, paths and names.

usage: readme_pair.py FIRST SECOND

What must agree, taken from the code (code spans and fenced blocks) and the
links of each file:
- command: each line of a fenced block (its comments, which explain, are left
  out), and a code span whose first word is a program: one of ours
  (therminel*, scripts/..., build/...) or a system tool that the README tells
  the reader to run (sudo, apt-get, systemctl, cmake, man, ...);
- path: a code span that is a path (an absolute one, one under a folder of the
  tree or of an install such as scripts/, build/, docs/, tests/, share/, lib/,
  <prefix>/), and the target of a link or picture within the repository;
- name: each word of a code span or block that starts with therminel or
  Therminel (the programs, units, metrics such as therminel_drive_up, alerts).
Everything found in one file must be found in the other.
"""
import re
import sys

TOOLS = {"sudo", "apt-get", "apt", "systemctl", "cmake", "ctest", "man", "lsblk", "smartctl", "hdparm", "cat",
         "dpkg", "dpkg-buildpackage", "xargs", "pkexec", "promtool"}
TREE = ("scripts/", "build/", "docs/", "tests/", "resources/", "debian/", "app/", "ui/", "smart/", "device/",
        "tools/", "bench/", "fuzz/", "share/", "lib/", "<prefix>/", "<libexecdir>/")


def code_of(text):
    """The fenced blocks' lines and the code spans outside them."""
    lines, spans = [], []
    outside = []
    fenced = False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            lines.append(line)
        else:
            outside.append(line)
    prose = "\n".join(outside)
    spans = re.findall(r"`((?:[^`\n]|\n(?!\s*\n))+)`", prose)  # a span may go on across a line end
    links = re.findall(r"\]\(([^)\s]+)\)", prose)
    return lines, spans, links


def facts(text):
    found = set()
    lines, spans, links = code_of(text)
    for line in lines:
        line = " ".join(re.sub(r"\s+#\s.*$", "", line).split())  # a comment after a command explains it
        if line and not line.startswith("#"):
            found.add(("command", line))
    for span in spans:
        span = " ".join(span.split())
        first = span.split(" ", 1)[0]
        if first in TOOLS or first.startswith(("therminel", "scripts/", "build/")):
            found.add(("command", span))
        if " " not in span and (span.startswith("/") or span.startswith(TREE)):
            found.add(("path", span))
    for link in links:
        target = link.split("#", 1)[0]
        if target and not re.match(r"[a-z]+:", target) and not target.startswith("README"):
            found.add(("path", target))
    for code in lines + spans:
        for word in re.findall(r"(?<![\w.-])[Tt]herminel[\w.-]*", code):
            found.add(("name", word.rstrip(".")))
    return found


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    first, second = sys.argv[1:]
    with open(first, encoding="utf-8") as f:
        a = facts(f.read())
    with open(second, encoding="utf-8") as f:
        b = facts(f.read())
    problems = [f"{second} lacks the {kind} `{value}` that {first} gives" for kind, value in sorted(a - b)]
    problems += [f"{first} lacks the {kind} `{value}` that {second} gives" for kind, value in sorted(b - a)]
    for p in problems:
        print(p, file=sys.stderr)
    if not problems:
        print(f"{first} and {second} agree on {len(a)} commands, paths and names")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
