// The `nvme` object of therminel-report --json: every field of an NVMe
// drive's SMART / Health Information log, decoded.
#pragma once

#include <nlohmann/json.hpp>

#include "device/nvme_translate.h"

namespace report {

// Counters go out as JSON numbers while they fit in 53 bits (exact in any
// JSON reader), else as decimal strings; temperatures in degrees Celsius.
nlohmann::json NvmeJson(const device::nvme::HealthLog& log);

}  // namespace report
