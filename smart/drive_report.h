// SPDX-License-Identifier: MIT
// One drive query from start to end: the drive record and the report text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace smart {

// The drive record shared by the query and the window.
struct TMyinfo {
    std::int32_t DriveNum = 0;     // physical drive number; set by the window, never by the query
    std::u16string DriveNumber;    // the model text from IDENTIFY, trimmed (not a number)
    std::uint8_t temp_raw = 0;     // raw byte 0 of the temperature attribute: degrees Celsius
    std::uint8_t temp_value = 0;   // its current (normalised) value
    std::uint8_t temp_worst = 0;   // its worst value
    std::uint8_t temp_thresh = 0;  // the threshold paired with it

    bool operator==(const TMyinfo&) const = default;
};

// The two header lines of the report, without their line end.
extern const std::u16string_view kEnglishHeader;
extern const std::u16string_view kJapaneseHeader;

// A text field of IDENTIFY (the model, the serial number) as it is shown:
// blanks and C0 controls trimmed from both ends, every control character
// left inside (C0, DEL, C1) replaced by U+FFFD.
std::u16string CleanIdentifyText(std::u16string_view text);

// Queries drive `driveNumber`. On success `report` is replaced by the report
// text (UTF-16, every line ended by CR LF) and `info` carries the model text
// and the temperature bytes. On failure `report` is untouched; `info` may
// already hold the new model text when a sector read failed after IDENTIFY.
bool ReadDriveReport(std::uint8_t driveNumber, std::u16string& report, TMyinfo& info);

}  // namespace smart
