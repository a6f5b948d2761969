// SPDX-License-Identifier: MIT
// What one drive number gave in one run of therminel-report. Every output
// format is made from these; none queries a disk again.
#pragma once

#include <string>

#include "smart/drive_reading.h"
#include "smart/drive_report.h"
#include "smart/health.h"

namespace report {

struct DriveResult {
    enum class State {
        Answered,  // the query went through: info, report, reading, health
        Asleep,    // --no-wake found the disk in standby or sleep and left it alone
        Absent,    // no answer
    };
    int drive = 0;
    State state = State::Absent;
    bool sleep = false;  // asleep: in sleep rather than standby
    smart::TMyinfo info;
    std::u16string report;
    smart::DriveReading reading;
    smart::Health health;
};

}  // namespace report
