// SPDX-License-Identifier: MIT
// The JSON output of therminel-report, made from each drive's reading.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "drive_result.h"

namespace report {

// One answered drive: its record, report text, attributes, health and, for
// an NVMe drive, its health log.
nlohmann::json DriveJson(const DriveResult& result);

// {"verdict": "good" | "caution" | "bad" | "unknown",
//  "smart_status": "passed" | "failed" | null,
//  "reasons": [{"rule", "id", "value", "text"}, ...]}
nlohmann::json HealthJson(const smart::Health& health);

// One JSON array: an object per answered drive, {"drive": N, "asleep": true}
// per sleeping one; absent drives left out.
std::string JsonOutput(const std::vector<DriveResult>& results);

}  // namespace report
