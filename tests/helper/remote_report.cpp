// SPDX-License-Identifier: MIT
// therminel-remote-report: drives 0 to 19 read through a therminel-helper
// process, printed as `therminel-report --json` prints them. For the VM test,
// where it runs as root and starts the helper directly; never installed.
//   therminel-remote-report HELPER
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "device/remote/helper_process.h"
#include "json_output.h"
#include "query.h"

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
    std::vector<int> drives;
    for (int n = 0; n < 20; ++n) drives.push_back(n);
    for (const auto& r : report::QueryDrives(drives, start.driver, {}))
        if (r.state == report::DriveResult::State::Answered) out.push_back(report::DriveJson(r));
    std::cout << out.dump(2) << "\n";
    // The helper ends once its input is closed.
    const int status = start.driver->disconnect(10'000);
    if (status != 0) {
        std::fprintf(stderr, "therminel-remote-report: the helper did not end cleanly (%d)\n", status);
        return 1;
    }
    return std::cout ? 0 : 1;
}
