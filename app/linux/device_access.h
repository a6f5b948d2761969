// SPDX-License-Identifier: MIT
// Drive access at start on Linux: the helper through pkexec, or the disks
// themselves as root.
#pragma once

#include "elevation.h"
