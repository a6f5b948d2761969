#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the Debian package of this tree in a scratch folder.

usage: scripts/build_deb.py WORK

Copies the tree (what git tracks, plus new files it does not ignore) into
WORK/src/therminel, runs dpkg-buildpackage there (binary only, unsigned, no
tests) and prints the path of the .deb, which dpkg-buildpackage writes beside
the copy. The log is WORK/dpkg-buildpackage.log.
"""
import os
import re
import shutil
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "therminel"


def source_files(source):
    """The files of the tree as a clone would hold them, new ones included."""
    if os.path.exists(os.path.join(source, ".git")):
        out = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             capture_output=True, text=True, check=False)
        if out.returncode == 0:
            return [f for f in out.stdout.split("\0") if f and os.path.lexists(os.path.join(source, f))]
    # Not a git checkout: everything but build trees and debhelper's leftovers.
    skip = re.compile(r"^(build[^/]*|obj-[^/]*|\.git|debian/(\.debhelper|therminel|tmp))(/|$)")
    found = []
    for root, dirs, files in os.walk(source):
        rel_root = os.path.relpath(root, source)
        dirs[:] = [d for d in dirs if not skip.match(os.path.normpath(os.path.join(rel_root, d)))]
        found += [os.path.normpath(os.path.join(rel_root, f)) for f in files]
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    work = os.path.abspath(sys.argv[1])
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "src", PACKAGE)
    os.makedirs(tree)
    for rel in source_files(SOURCE):
        copy = os.path.join(tree, rel)
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, rel), copy, follow_symlinks=False)
    env = dict(os.environ, DEB_BUILD_OPTIONS=f"nocheck parallel={os.cpu_count() or 1}")
    log_path = os.path.join(work, "dpkg-buildpackage.log")
    with open(log_path, "w") as log:
        rc = subprocess.run(["dpkg-buildpackage", "--no-sign", "-b"], cwd=tree, env=env,
                            stdout=log, stderr=subprocess.STDOUT, check=False).returncode
    if rc != 0:
        with open(log_path) as log:
            tail = log.read()[-6000:]
        print(f"dpkg-buildpackage failed ({rc}); the end of {log_path}:\n{tail}", file=sys.stderr)
        return 1
    folder = os.path.join(work, "src")
    debs = sorted(f for f in os.listdir(folder) if f.startswith(PACKAGE + "_") and f.endswith(".deb"))
    if len(debs) != 1:
        print(f"expected one {PACKAGE}_*.deb in {folder}, found {debs}", file=sys.stderr)
        return 1
    print(os.path.join(folder, debs[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
