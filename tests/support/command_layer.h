// SPDX-License-Identifier: MIT
// Everything the command layer sends to one drive, as a driver receives it:
// for the allow-list tests, which check that all of it passes and that any
// byte of it set otherwise is refused. Header-only: the tests that use it
// link the command layer themselves.
#pragma once

#include <memory>
#include <vector>

#include "device/captured_driver.h"
#include "smart/nvme_health.h"
#include "smart/smart_commands.h"

namespace fixtures {

// The calls, in this order: ENABLE, IDENTIFY, READ DATA, READ THRESHOLDS,
// the NVMe health-log query, RETURN STATUS (a captured driver with no drives
// fails each one, and logs it).
inline std::vector<device::CapturedDriver::Call> CommandLayerCalls(device::BYTE n) {
    auto driver = std::make_shared<device::CapturedDriver>();
    device::ScopedDriver installed(driver);
    const device::HANDLE h = device::HandleFromIndex(1);
    smart::DataAnswer answer{};
    device::DWORD returned = 0;
    smart::EnableSmart(h, n);
    smart::IdentifyDrive(h, n, answer);
    smart::ReadSmartAttributes(h, n, answer, returned);
    smart::ReadSmartThresholds(h, n, answer, returned);
    smart::ReadNvmeHealthLog(h);
    smart::ReturnSmartStatus(h, n);
    return driver->log();
}

}  // namespace fixtures
