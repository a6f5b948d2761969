#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every source and script file of the tree names its licence in an SPDX line
near its top, and the licence text it names is the one at the root."""
import os
import sys

SOURCE_SUFFIXES = ('.cpp', '.h', '.hpp', '.c', '.rc', '.py', '.sh', '.cmake')
SKIP_DIRS = {'.git', '__pycache__'}


def is_source(path):
    name = os.path.basename(path)
    if name.endswith(SOURCE_SUFFIXES) or name == 'CMakeLists.txt':
        return True
    with open(path, 'rb') as f:
        head = f.readline()
    return head.startswith(b'#!') and (b'sh' in head or b'python' in head)


def main(root):
    problems = []
    with open(os.path.join(root, 'LICENSE'), encoding='utf-8') as f:
        if 'MIT License' not in f.read():
            problems.append('LICENSE: not the MIT licence')
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = [d for d in dirnames
                       if d not in SKIP_DIRS and not (rel_dir == '.' and (d.startswith('build') or d.startswith('obj-')))]
        for name in filenames:
            path = os.path.join(dirpath, name)
            if os.path.islink(path) or not is_source(path):
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                head = ''.join(f.readline() for _ in range(3))
            if 'SPDX-License-Identifier: MIT' not in head:
                problems.append(os.path.relpath(path, root) + ': no "SPDX-License-Identifier: MIT" in its first lines')
    for p in problems:
        print(p)
    print(f'{len(problems)} files without the licence line' if problems else 'every source file names its licence')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
