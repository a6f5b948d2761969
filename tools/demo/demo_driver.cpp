#include "demo_driver.h"

namespace demo {
namespace {

constexpr std::size_t kFirstEntry = 2, kEntrySize = 12, kEntries = 30, kRawByte0 = 5;
constexpr int kStep = 3, kSteps = 6, kHot = 50;

// Sector position of the temperature byte, if the drive has one.
std::optional<std::size_t> TemperatureByte(const device::Sector& data) {
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::size_t at = kFirstEntry + kEntrySize * i;
        if ((data[at] == 194 || data[at] == 227) && data[at + kRawByte0] != 0) return at + kRawByte0;
    }
    return std::nullopt;
}

}  // namespace

int DemoTemperature(int base, int query) {
    const int phase = query % (2 * kSteps);
    const int wave = kStep * (phase <= kSteps ? phase : 2 * kSteps - phase);
    // Hot drives cool down first, so that every drive stays on the chart.
    return base >= kHot ? base - wave : base + wave;
}

std::shared_ptr<device::CapturedDriver> MakeDemoDriver(std::map<int, device::CapturedDrive> drives) {
    struct Moving {
        std::size_t at;
        int base;
        int queries = 0;
    };
    auto moving = std::make_shared<std::map<int, Moving>>();
    for (const auto& [number, drive] : drives)
        if (drive.smartData)
            if (const auto at = TemperatureByte(*drive.smartData))
                (*moving)[number] = {*at, (*drive.smartData)[*at], number};  // drives start at different phases

    auto driver = std::make_shared<device::CapturedDriver>(std::move(drives));
    driver->logging = false;
    std::weak_ptr<device::CapturedDriver> weak = driver;
    driver->onOpen = [weak, moving](int number) {
        auto d = weak.lock();
        auto it = moving->find(number);
        if (!d || it == moving->end()) return;
        device::CapturedDrive* drive = d->drive(number);
        if (drive == nullptr || !drive->smartData) return;
        Moving& m = it->second;
        (*drive->smartData)[m.at] = static_cast<device::BYTE>(DemoTemperature(m.base, m.queries++));
    };
    return driver;
}

}  // namespace demo
