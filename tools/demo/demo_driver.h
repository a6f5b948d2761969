// The demo's drives: the bundled captured drives, whose temperatures move a
// few degrees at every query, so that the tiles change band over a few
// refreshes.
#pragma once

#include <map>
#include <memory>

#include "device/captured_driver.h"

namespace demo {

// The temperature of a drive at its `query`-th query (0 = discovery): a
// triangle wave of 3 degrees a step between `base` and base + 18.
int DemoTemperature(int base, int query);

// A captured driver over `drives` that rewrites the temperature byte (raw
// byte 0 of attributes 194 and 227) at each open. Drives without a
// temperature attribute stay as they are.
std::shared_ptr<device::CapturedDriver> MakeDemoDriver(std::map<int, device::CapturedDrive> drives);

}  // namespace demo
