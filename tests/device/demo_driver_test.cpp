// The demo's moving temperatures, for ATA and NVMe drives alike.
#include <gtest/gtest.h>

#include "demo_driver.h"
#include "sectors.h"

using namespace device;

namespace {

// The temperature an open-and-read of drive `number` shows: raw byte 0 of
// the attribute with ID 194.
int ReadTemperature(CapturedDriver& driver, int number) {
    const std::u16string path = u"\\\\.\\PhysicalDrive" + std::u16string(1, static_cast<char16_t>(u'0' + number));
    const HANDLE h = driver.open(path, GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return -1;
    SENDCMDINPARAMS in{};
    in.irDriveRegs.bCommandReg = ATA_SMART;
    in.irDriveRegs.bFeaturesReg = SMART_READ_DATA;
    BYTE out[kDataAnswerSize];
    DWORD returned = 0;
    const BOOL ok = driver.control(h, SMART_RCV_DRIVE_DATA, &in, sizeof in, out, sizeof out, &returned);
    driver.close(h);
    if (!ok) return -1;
    const BYTE* sector = out + kAnswerHeadSize;
    for (std::size_t at = 2; at < 362; at += 12)
        if (sector[at] == 194) return sector[at + 5];
    return -1;
}

TEST(DemoDriver, TemperaturesMoveOnEveryOpen) {
    nvme::HealthLog health{};
    health[1] = 311 & 0xFF;  // 38 C
    health[2] = 311 >> 8;
    CapturedDrive nvmeDrive;
    nvmeDrive.nvmeIdentify = nvme::IdentifyData{};
    nvmeDrive.nvmeHealth = health;
    std::map<int, CapturedDrive> drives;
    drives[0] = nvmeDrive;
    drives[1] = fixtures::Drive("ATA", {fixtures::Temperature(55)});
    const auto driver = demo::MakeDemoDriver(drives);

    for (int query = 0; query < 14; ++query) {
        SCOPED_TRACE(query);
        EXPECT_EQ(ReadTemperature(*driver, 0), demo::DemoTemperature(38, query));
        EXPECT_EQ(ReadTemperature(*driver, 1), demo::DemoTemperature(55, 1 + query));  // drive n starts at step n
        const auto log = driver->lastNvmeHealthLog(0);
        ASSERT_TRUE(log);
        EXPECT_EQ(((*log)[1] | (*log)[2] << 8) - 273, demo::DemoTemperature(38, query));
    }
}

}  // namespace
