// Turning a drive's report into UTF-8 text and JSON; the results of one run
// that every output format is made from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What one drive number gave in this run. Every format is made from these;
// none queries a disk again.
struct DriveResult {
    enum class State {
        Answered,  // the query went through: info, report, serial
        Asleep,    // --no-wake found the disk in standby or sleep and left it alone
        Absent,    // no answer
    };
    int drive = 0;
    State state = State::Absent;
    bool sleep = false;  // asleep: in sleep rather than standby
    smart::TMyinfo info;
    std::u16string report;
    std::u16string serial;              // from the IDENTIFY of the same query
    std::optional<nlohmann::json> nvme;  // an NVMe drive's health log, for JSON
};

// What to say when a disk existed but could not be opened or driven for
// lack of rights (`node`, `error`: the first such disk). To a user: run the
// same command with sudo. To root, for whom rights are not what is missing
// (a container's device rules, a locked node): the node and the error.
std::string PermissionMessage(bool root, const std::string& node, int error, const std::vector<std::string>& command);

// The plain text: each answered drive's report (LF line ends) and a line for
// each sleeping one, separated by one empty line; absent drives left out.
std::string TextOutput(const std::vector<DriveResult>& results);
// One JSON array: an object per answered drive, {"drive": N, "asleep": true}
// per sleeping one; absent drives left out.
std::string JsonOutput(const std::vector<DriveResult>& results);

}  // namespace report
