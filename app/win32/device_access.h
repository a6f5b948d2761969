// Drive access at start on Windows: the manifest has Windows ask for
// administrator rights before the program runs (and not run it when they
// are refused), so this process opens the disks itself, through the
// Windows driver.
#pragma once

// The exit status of a start without rights on the disks (kept equal to the
// Linux one; the Windows start never ends with it).
inline constexpr int kNoDeviceAccessExit = 1;

// Installs the Windows driver for the whole run, before any window exists.
bool ObtainDeviceAccess();
