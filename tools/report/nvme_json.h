// SPDX-License-Identifier: MIT
// The `nvme` object of therminel-report --json: every field of an NVMe
// drive's SMART / Health Information log, decoded.
#pragma once

#include <nlohmann/json.hpp>

#include "device/nvme_translate.h"
#include "smart/drive_reading.h"

namespace report {

// Counters go out as JSON numbers while they fit in 53 bits (exact in any
// JSON reader), else as decimal strings; temperatures in degrees Celsius.
// The controller's warning and critical composite temperatures (WCTEMP,
// CCTEMP) go out in degrees Celsius, null where the controller gives none.
nlohmann::json NvmeJson(const smart::NvmeReading& nvme);

}  // namespace report
