#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The VM test's lookup of system tools, with the PATH an ordinary Debian user
has: tools under /usr/sbin and /sbin are found, PATH comes first, and only a
tool that is nowhere is reported missing, with its package."""

import os
import stat
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_vm_test as vm  # noqa: E402

USER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"


def executable(folder, name):
    path = Path(folder) / name
    path.write_text("#!/bin/sh\n")
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return str(path)


class ToolLookup(unittest.TestCase):
    def test_sbin_tools_are_found_without_sbin_in_path(self):
        with mock.patch.dict(os.environ, {"PATH": USER_PATH}):
            for name in ("depmod", "modprobe", "smartctl"):
                with self.subTest(name):
                    found = vm.find_tool(name)
                    self.assertIn(str(Path(found).parent), vm.SBIN_DIRS)
                    self.assertTrue(os.access(found, os.X_OK))

    def test_path_comes_before_the_sbin_folders(self):
        with tempfile.TemporaryDirectory() as own:
            mine = executable(own, "depmod")
            with mock.patch.dict(os.environ, {"PATH": f"{own}:{USER_PATH}"}):
                self.assertEqual(vm.find_tool("depmod"), mine)

    def test_missing_tools_are_named_with_their_package(self):
        cases = [
            ("depmod", "Debian package kmod"),
            ("smartctl", "Debian package smartmontools"),
            ("qemu-system-x86_64", "Debian package qemu-system-x86"),
        ]
        with tempfile.TemporaryDirectory() as empty, \
                mock.patch.dict(os.environ, {"PATH": empty}), mock.patch.object(vm, "SBIN_DIRS", [empty]):
            for name, package in cases:
                with self.subTest(name):
                    with self.assertRaises(vm.TestFailure) as caught:
                        vm.find_tool(name)
                    self.assertIn(f"'{name}' is not installed", str(caught.exception))
                    self.assertIn(package, str(caught.exception))

    def test_a_file_that_is_not_executable_is_not_a_tool(self):
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as empty:
            (Path(folder) / "depmod").write_text("not a program\n")
            with mock.patch.dict(os.environ, {"PATH": empty}), mock.patch.object(vm, "SBIN_DIRS", [folder]):
                with self.assertRaises(vm.TestFailure):
                    vm.find_tool("depmod")


if __name__ == "__main__":
    unittest.main()
