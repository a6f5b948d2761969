// SPDX-License-Identifier: MIT
// Feeds arbitrary sectors through the captured driver into the drive query and
// checks the shape of the report: every line ends with CR LF, the model stays
// on one line and every attribute line is 124 display columns wide.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "device/captured_driver.h"
#include "smart/display_width.h"
#include "smart/drive_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto driver = [] {
        auto d = std::make_shared<device::CapturedDriver>();
        d->logging = false;
        device::InstallDriver(d);
        return d;
    }();
    // Input: IDENTIFY, attribute and threshold sectors, zero-filled when short.
    device::CapturedDrive drive;
    device::Sector sectors[3]{};
    for (std::size_t i = 0; i < 3; ++i)
        if (size > i * 512) std::memcpy(sectors[i].data(), data + i * 512, std::min<std::size_t>(512, size - i * 512));
    drive.identify = sectors[0];
    drive.smartData = sectors[1];
    drive.thresholds = sectors[2];
    driver->setDrive(0, drive);

    std::u16string report;
    smart::TMyinfo info;
    if (!smart::ReadDriveReport(0, report, info)) std::abort();
    std::size_t line = 0, start = 0;
    for (std::size_t end; (end = report.find(u"\r\n", start)) != std::u16string::npos; start = end + 2, ++line) {
        const std::u16string_view text(report.data() + start, end - start);
        if (text.find_first_of(u"\r\n") != std::u16string_view::npos) std::abort();
        if (line >= 3 && smart::DisplayWidth(text) != 124) std::abort();
    }
    if (start != report.size() || line < 3 || line > 33) std::abort();
    return 0;
}
