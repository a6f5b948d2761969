#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks manual pages as man-db reads them.

usage: check_man.py [--options-of PROGRAM PAGE [--locale LOCALE]]
                    [--same-options PAGE PAGE]... PAGE...

Each PAGE must format without any warning from groff (man --warnings=w) and have a
NAME section that lexgrog (what mandb indexes) reads as "NAME - summary" for
the page's own name. With --options-of, every long option that `PROGRAM
--help` names must be described in PAGE; with --locale, PROGRAM runs under
LANG=LOCALE (and no LC_ALL, LC_MESSAGES or LANGUAGE). With --same-options, the
two pages (one page in two languages) must describe the same options, list
the same items (the tag of every .TP) in the same order and have as many
sections.
"""
import argparse
import os
import re
import subprocess
import sys


def check_page(page):
    problems = []
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    out = subprocess.run(["man", "--warnings=w", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                         capture_output=True, text=True, env=env, check=False)
    if out.returncode != 0 or out.stderr.strip():
        problems.append(f"man --warnings: {out.stderr.strip() or 'status %d' % out.returncode}")
    name = os.path.basename(page).rsplit(".", 1)[0]
    out = subprocess.run(["lexgrog", page], capture_output=True, text=True, env=env, check=False)
    if out.returncode != 0 or not re.search(r': "' + re.escape(name) + r' - \S', out.stdout):
        problems.append(f"lexgrog finds no NAME line for {name}: {(out.stdout + out.stderr).strip()}")
    return [f"{page}: {p}" for p in problems]


def described_options(page):
    with open(page, encoding="utf-8") as f:
        source = f.read().replace("\\-", "-")
    return set(re.findall(r"^\.BI?\s+(--[a-z][a-z-]*)", source, re.M))


def check_options(program, page, locale=None):
    env = dict(os.environ)
    if locale:
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            env.pop(name, None)
        env["LANG"] = locale
    helptext = subprocess.run([program, "--help"], capture_output=True, text=True, check=False, env=env).stdout
    options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", helptext)))
    described = described_options(page)
    if not options:
        return [f"{program} --help names no option"]
    return [f"{page}: {option} (in {os.path.basename(program)} --help) is not described" for option in options
            if option not in described]


def tags_and_sections(page):
    """The tag of every .TP (options, rules, exit statuses, files: the same
    words in every language) and the number of sections and subsections."""
    with open(page, encoding="utf-8") as f:
        # (Japanese pages carry break points and joins, which say nothing.)
        lines = f.read().replace("\\-", "-").replace("\\:", "").replace("\\c", "").splitlines()
    tags = [lines[i + 1] for i, line in enumerate(lines[:-1]) if line.startswith(".TP")]
    return tags, sum(1 for line in lines if re.match(r"\.S[HS]\b", line))


def check_same_options(first, second):
    a, b = described_options(first), described_options(second)
    problems = [f"{page}: {option} is described here but not in {other}"
                for page, other, extra in ((first, second, a - b), (second, first, b - a)) for option in sorted(extra)]
    (tags_a, sections_a), (tags_b, sections_b) = tags_and_sections(first), tags_and_sections(second)
    if tags_a != tags_b:
        only_a = [tag for tag in tags_a if tag not in tags_b]
        only_b = [tag for tag in tags_b if tag not in tags_a]
        problems.append(f"{first} and {second} list other items: {only_a or ''} against {only_b or ''}"
                        f"{'' if only_a or only_b else ' (in another order)'}")
    if sections_a != sections_b:
        problems.append(f"{first} has {sections_a} sections, {second} {sections_b}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--options-of", nargs=2, metavar=("PROGRAM", "PAGE"))
    parser.add_argument("--locale")
    parser.add_argument("--same-options", nargs=2, action="append", default=[], metavar=("PAGE", "PAGE"))
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    problems = []
    for page in args.pages:
        problems += check_page(page)
    if args.options_of:
        problems += check_options(*args.options_of, locale=args.locale)
    for first, second in args.same_options:
        problems += check_same_options(first, second)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
