// SPDX-License-Identifier: MIT
// therminel-helper-captured: the helper's serving loop on captured drives,
// for the tests. It is never installed and never runs with any rights.
//   therminel-helper-captured DIR [--fail DRIVE STEP]...
// STEP: open, version, enable, identify, data or thresholds.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "device/captured_driver.h"
#include "serve.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: therminel-helper-captured DIR [--fail DRIVE STEP]...\n", stderr);
        return 2;
    }
    std::shared_ptr<device::CapturedDriver> driver;
    try {
        driver = device::CapturedDriver::FromFolder(argv[1]);
    } catch (const device::CaptureError& e) {
        std::fprintf(stderr, "therminel-helper-captured: %s\n", e.what());
        return 2;
    }
    const std::map<std::string, device::Step> steps = {
        {"open", device::Step::Open},         {"version", device::Step::GetVersion},
        {"enable", device::Step::Enable},     {"identify", device::Step::Identify},
        {"data", device::Step::ReadData},     {"thresholds", device::Step::ReadThresholds},
    };
    for (int i = 2; i < argc; i += 3) {
        if (std::string(argv[i]) != "--fail" || i + 2 >= argc || !steps.count(argv[i + 2])) {
            std::fputs("therminel-helper-captured: expected --fail DRIVE STEP\n", stderr);
            return 2;
        }
        driver->failStep(std::atoi(argv[i + 1]), steps.at(argv[i + 2]));
    }
    driver->logging = false;
    ::signal(SIGPIPE, SIG_IGN);
    return helper::ServeFrames(STDIN_FILENO, STDOUT_FILENO, *driver);
}
