// therminel-report: prints the attribute report of each drive that answers,
// as text or as JSON.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/captured_driver.h"
#include "nvme_json.h"
#include "report_format.h"
#include "smart/drive_report.h"
#if __has_include("device/linux/linux_driver.h")
#include "device/linux/linux_driver.h"
#define THERMINEL_HAVE_LINUX_DRIVER 1
#endif

namespace {

constexpr const char* kUsage = R"(Usage: therminel-report [--captures DIR] [--json] [DRIVE ...]

Queries the given drive numbers (0 to 255; default 0 to 19) and prints the
S.M.A.R.T. attribute report of each drive that answers, drives separated by
one empty line. Drives that don't answer are left out; finding none is not an
error.

Options:
  --captures DIR  read captured drives from DIR instead of the machine's disks:
                  one sub-folder per drive number holding identify.bin,
                  smart_data.bin and thresholds.bin (512 bytes each), or
                  nvme_identify.bin and nvme_health.bin for an NVMe drive
  --json          print one JSON array, one object per drive that answered:
                  drive, model, temp_raw, temp_value, temp_worst, temp_thresh,
                  report (the exact report text, CR LF line ends) and
                  attributes (id, name, description, value, threshold, worst,
                  raw as 12 hex digits); for an NVMe drive also nvme,
                  every field of its SMART / Health Information log
  --help          show this text

Reading the machine's disks needs root rights.

Exit status: 0 on success (also when no drive answered), 2 on bad input.
)";

int BadInput(const std::string& message) {
    std::cerr << "therminel-report: " << message << "\n" << "Try 'therminel-report --help'.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> captures;
    bool json = false;
    std::vector<int> drives;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (!optionsDone && arg == "--json") {
            json = true;
        } else if (!optionsDone && (arg == "--captures" || arg.starts_with("--captures="))) {
            if (arg == "--captures") {
                if (i + 1 >= argc) return BadInput("option --captures needs a folder");
                captures = argv[++i];
            } else {
                captures = arg.substr(std::string("--captures=").size());
            }
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            return BadInput("unknown option '" + arg + "'");
        } else {
            const auto n = device::ParseDriveNumber(std::string_view(arg));
            if (!n) return BadInput("'" + arg + "' is not a drive number (0 to 255)");
            drives.push_back(*n);
        }
    }
    if (drives.empty())
        for (int n = 0; n < 20; ++n) drives.push_back(n);

    std::shared_ptr<device::DeviceDriver> driver;
    if (captures) {
        try {
            driver = device::CapturedDriver::FromFolder(*captures);
        } catch (const device::CaptureError& e) {
            return BadInput(std::string("bad captures: ") + e.what());
        }
    } else {
#ifdef THERMINEL_HAVE_LINUX_DRIVER
        driver = device::MakeDefaultDriver();
#endif
    }
    device::ScopedDriver installed(driver);

    nlohmann::json out = nlohmann::json::array();
    bool first = true;
    for (int n : drives) {
        std::u16string report;
        smart::TMyinfo info;
        if (!smart::ReadDriveReport(static_cast<std::uint8_t>(n), report, info)) continue;
        info.DriveNum = n;
        if (json) {
            out.push_back(report::DriveJson(info, report));
            // An NVMe drive: its whole health log, as read in this query.
            if (const auto* nvme = dynamic_cast<const device::NvmeHealthSource*>(driver.get()))
                if (const auto log = nvme->lastNvmeHealthLog(n)) out.back()["nvme"] = report::NvmeJson(*log);
        } else {
            if (!first) std::cout << "\n";
            std::cout << report::ToUtf8(report::WithLf(report));
        }
        first = false;
    }
    if (json) std::cout << out.dump(2) << "\n";
    std::cout.flush();
#ifdef THERMINEL_HAVE_LINUX_DRIVER
    // A disk that exists but cannot be opened without root rights: say once what to run.
    if (const auto* disks = dynamic_cast<const device::LinuxDriver*>(driver.get()); disks && disks->sawPermissionDenied()) {
        std::string again = std::string("sudo ") + argv[0];
        for (int i = 1; i < argc; ++i) again += std::string(" ") + argv[i];
        std::cerr << "therminel-report: reading the disks needs root rights; run: " << again << "\n";
    }
#endif
    return std::cout ? 0 : 1;
}
