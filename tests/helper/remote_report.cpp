// therminel-remote-report: drives 0 to 19 read through a therminel-helper
// process, printed as `therminel-report --json` prints them. For the VM test,
// where it runs as root and starts the helper directly; never installed.
//   therminel-remote-report HELPER
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "device/remote/helper_process.h"
#include "report_format.h"
#include "smart/drive_report.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] != '/') {
        std::fputs("usage: therminel-remote-report /absolute/path/to/therminel-helper\n", stderr);
        return 2;
    }
    device::HelperStart start = device::StartHelperProcess({argv[1]}, 60'000);
    if (start.outcome != device::HelperOutcome::Started) {
        std::fprintf(stderr, "therminel-remote-report: %s\n", start.detail.c_str());
        return 1;
    }
    nlohmann::json out = nlohmann::json::array();
    {
        device::ScopedDriver installed(start.driver);
        for (int n = 0; n < 20; ++n) {
            std::u16string report;
            smart::TMyinfo info;
            if (!smart::ReadDriveReport(static_cast<std::uint8_t>(n), report, info)) continue;
            info.DriveNum = n;
            out.push_back(report::DriveJson(info, report));
        }
    }
    std::cout << out.dump(2) << "\n";
    // The helper ends once its input is closed.
    const int status = start.driver->disconnect(10'000);
    if (status != 0) {
        std::fprintf(stderr, "therminel-remote-report: the helper did not end cleanly (%d)\n", status);
        return 1;
    }
    return std::cout ? 0 : 1;
}
