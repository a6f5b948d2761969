// SPDX-License-Identifier: MIT
// The demo's drives: the bundled captured drives, whose temperatures move a
// few degrees at every query, so that the tiles change band over a few
// refreshes.
#pragma once

#include <map>
#include <memory>

#include "device/captured_driver.h"

namespace demo {

// The temperature at the `query`-th step of a triangle wave of 3 degrees a
// step, 18 degrees high: upwards from `base`, or downwards from a base of 50
// and above. Drive n starts at step n.
int DemoTemperature(int base, int query);

// A captured driver over `drives` that rewrites the temperature at each open:
// raw byte 0 of attribute 194 or 227 of an ATA drive, the Composite
// Temperature of an NVMe drive's health log. ATA drives without a temperature
// attribute stay as they are.
std::shared_ptr<device::CapturedDriver> MakeDemoDriver(std::map<int, device::CapturedDrive> drives);

}  // namespace demo
