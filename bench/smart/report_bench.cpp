// SPDX-License-Identifier: MIT
// One drive query of a drive with 30 attributes, through the in-memory captured driver.
#include <benchmark/benchmark.h>

#include "device/captured_driver.h"
#include "sectors.h"
#include "smart/drive_report.h"

static void BM_ReadDriveReport(benchmark::State& state) {
    auto driver = std::make_shared<device::CapturedDriver>();
    driver->logging = false;
    driver->setDrive(0, fixtures::FullDrive("WDC WD10EZEX-08WN4A0", 38));
    device::ScopedDriver installed(driver);
    for (auto _ : state) {
        std::u16string report;
        smart::TMyinfo info;
        benchmark::DoNotOptimize(smart::ReadDriveReport(0, report, info));
        benchmark::DoNotOptimize(report.data());
    }
}
BENCHMARK(BM_ReadDriveReport);
