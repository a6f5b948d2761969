#!/usr/bin/env python3
"""Checks manual pages as man-db reads them.

usage: check_man.py [--options-of PROGRAM PAGE] PAGE...

Each PAGE must format without any warning from groff (man --warnings=w) and have a
NAME section that lexgrog (what mandb indexes) reads as "NAME - summary" for
the page's own name. With --options-of, every long option that `PROGRAM
--help` names must be described in PAGE.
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


def check_options(program, page):
    helptext = subprocess.run([program, "--help"], capture_output=True, text=True, check=False).stdout
    options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", helptext)))
    with open(page, encoding="utf-8") as f:
        source = f.read().replace("\\-", "-")
    described = set(re.findall(r"^\.BI?\s+(--[a-z][a-z-]*)", source, re.M))
    if not options:
        return [f"{program} --help names no option"]
    return [f"{page}: {option} (in {os.path.basename(program)} --help) is not described" for option in options
            if option not in described]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--options-of", nargs=2, metavar=("PROGRAM", "PAGE"))
    parser.add_argument("pages", nargs="*")
    args = parser.parse_args()
    problems = []
    for page in args.pages:
        problems += check_page(page)
    if args.options_of:
        problems += check_options(*args.options_of)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
