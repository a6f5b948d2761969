// SPDX-License-Identifier: MIT
// The drive record and the report text of one query, made from its reading.
#include "drive_report.h"

#include "drive_reading.h"

namespace smart {

// Trims spaces and C0 control characters from both ends. A control character
// inside the text (a CR or LF from a broken drive would split the report's
// lines; a C1 control such as NEL 0x85 does the same for readers that take it
// as a line end) is shown as U+FFFD instead.
std::u16string CleanIdentifyText(std::u16string_view text) {
    while (!text.empty() && text.front() <= 32) text.remove_prefix(1);
    while (!text.empty() && text.back() <= 32) text.remove_suffix(1);
    std::u16string model(text);
    for (char16_t& c : model)
        if (c < 32 || (c >= 0x7F && c <= 0x9F)) c = u'\uFFFD';
    return model;
}

// "[ID ][" + 30 spaces + "Attribute Name" + 31 spaces + "]" + "[Value][Threshold]" + "[  Worst   ][RawValue ]"
const std::u16string_view kEnglishHeader =
    u"[ID ][                              Attribute Name                               ]"
    u"[Value][Threshold][  Worst   ][RawValue ]";
// "[ID ][" + 33 hyphens + "( 属性名 )" + 32 hyphens + "]" + "[ 値  ][しきい値 ]" + "[過去最悪値][生の値   ]"
const std::u16string_view kJapaneseHeader =
    u"[ID ][---------------------------------( 属性名 )--------------------------------]"
    u"[ 値  ][しきい値 ][過去最悪値][生の値   ]";

bool ReadDriveReport(std::uint8_t driveNumber, std::u16string& report, TMyinfo& info) {
    DriveReading reading;
    const bool ok = ReadDrive(driveNumber, reading);
    if (reading.identified) info.DriveNumber = reading.model;
    if (!ok) return false;
    report = ReportText(reading);
    ApplyTemperatureRule(reading, info);
    return true;
}

}  // namespace smart
