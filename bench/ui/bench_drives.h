// SPDX-License-Identifier: MIT
// The captured drives of the window's benchmarks: `count` full drives,
// "BENCH DISK n" at 30 + n degrees, without the driver's log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/captured_driver.h"
#include "sectors.h"

inline std::shared_ptr<device::CapturedDriver> BenchDrives(int count) {
    auto driver = std::make_shared<device::CapturedDriver>();
    driver->logging = false;
    for (int n = 0; n < count; ++n)
        driver->setDrive(n, fixtures::FullDrive("BENCH DISK " + std::to_string(n), static_cast<std::uint8_t>(30 + n)));
    return driver;
}
