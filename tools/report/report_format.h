// Turning a drive's report into UTF-8 text and JSON.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "smart/drive_report.h"

namespace report {

std::string ToUtf8(std::u16string_view text);
std::u16string WithLf(std::u16string_view text);  // CR LF -> LF

// One attribute line of the report, read back from its fixed columns.
struct AttributeLine {
    int id = 0;
    std::u16string name;         // without fill
    std::u16string description;  // without fill
    int value = 0, threshold = 0, worst = 0;
    std::string raw;             // 12 hex digits
};
// The attribute lines of a report (every line after the two headers).
std::vector<AttributeLine> ParseAttributeLines(std::u16string_view report);

nlohmann::json DriveJson(const smart::TMyinfo& info, std::u16string_view report);

}  // namespace report
