// SPDX-License-Identifier: MIT
#include "demo_driver.h"

#include "device/ata_layout.h"

namespace demo {
namespace {

constexpr std::size_t kEntries = device::ata::kEntryCount, kRawByte0 = device::ata::kEntryRaw;
constexpr std::size_t kCompositeAt = 1;  // health log: Composite Temperature, kelvin, bytes 1-2
constexpr int kKelvinAtZero = 273;
constexpr int kStep = 3, kSteps = 6, kHot = 50;

// Sector position of the temperature byte, if the drive has one.
std::optional<std::size_t> TemperatureByte(const device::Sector& data) {
    // The first matching entry in table order wins. One whose raw byte is 0 is passed over, so a
    // later entry can still be chosen.
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::size_t at = device::ata::EntryOffset(i);
        if ((data[at] == 194 || data[at] == 227) && data[at + kRawByte0] != 0) return at + kRawByte0;
    }
    return std::nullopt;
}

int CompositeCelsius(const device::nvme::HealthLog& log) {
    // The low byte comes first, and the shift binds tighter than the OR: bytes 0x36, 0x01 give 310
    // kelvin, so 37 degrees.
    return (log[kCompositeAt] | log[kCompositeAt + 1] << 8) - kKelvinAtZero;
}

void SetCompositeCelsius(device::nvme::HealthLog& log, int celsius) {
    const int kelvin = celsius + kKelvinAtZero;
    log[kCompositeAt] = static_cast<device::BYTE>(kelvin & 0xFF);
    log[kCompositeAt + 1] = static_cast<device::BYTE>(kelvin >> 8);
}

}  // namespace

int DemoTemperature(int base, int query) {
    // The wave repeats every 12 queries. Query 8 is on the way down: 3 * (12 - 8) = 12, so base 40
    // gives 52 and base 50 gives 38. A negative query would give a negative phase.
    const int phase = query % (2 * kSteps);
    const int wave = kStep * (phase <= kSteps ? phase : 2 * kSteps - phase);
    // Hot drives cool down first, so that every drive stays on the chart.
    return base >= kHot ? base - wave : base + wave;
}

std::shared_ptr<device::CapturedDriver> MakeDemoDriver(std::map<int, device::CapturedDrive> drives) {
    struct Moving {
        std::optional<std::size_t> at;  // the temperature byte of an ATA drive; none for NVMe
        int base;
        int queries = 0;
    };
    // Shared with the callback below, so the bases and query counters outlive this function.
    auto moving = std::make_shared<std::map<int, Moving>>();
    // Must run before `drives` is moved into the driver. The base is taken once here, so later
    // rewrites of the temperature never accumulate.
    for (const auto& [number, drive] : drives) {
        // Drives start at different phases.
        if (drive.isNvme()) {
            if (drive.nvmeHealth) (*moving)[number] = {std::nullopt, CompositeCelsius(*drive.nvmeHealth), number};
        } else if (drive.smartData) {
            if (const auto at = TemperatureByte(*drive.smartData))
                (*moving)[number] = {*at, (*drive.smartData)[*at], number};
        }
    }

    auto driver = std::make_shared<device::CapturedDriver>(std::move(drives));
    driver->logging = false;
    // The driver owns the callback, so capturing a shared_ptr to it would form a cycle and the
    // driver would never be freed.
    std::weak_ptr<device::CapturedDriver> weak = driver;
    driver->onOpen = [weak, moving](int number) {
        auto d = weak.lock();
        auto it = moving->find(number);
        if (!d || it == moving->end()) return;
        device::CapturedDrive* drive = d->drive(number);
        if (drive == nullptr) return;
        Moving& m = it->second;
        // A set `at` marks an ATA drive. The counter advances only when a temperature is written.
        if (m.at && drive->smartData) {
            (*drive->smartData)[*m.at] = static_cast<device::BYTE>(DemoTemperature(m.base, m.queries++));
        } else if (!m.at && drive->nvmeHealth) {
            SetCompositeCelsius(*drive->nvmeHealth, DemoTemperature(m.base, m.queries++));
        }
    };
    return driver;
}

}  // namespace demo
