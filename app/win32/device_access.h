// SPDX-License-Identifier: MIT
// Drive access at start on Windows: the manifest has Windows ask for
// administrator rights before the program runs (and not run it when they
// are refused), so this process opens the disks itself, through the
// Windows driver.
#pragma once

// The exit status of a start without rights on the disks.
inline constexpr int kNoDeviceAccessExit = 1;

// Installs the Windows driver for the whole run, before any window exists.
// When every disk there refused the process for lack of rights (it was
// started without its manifest's elevation, by a tool that ignores it), says
// so in a message box and returns false: the program then ends without a
// window.
bool ObtainDeviceAccess();
