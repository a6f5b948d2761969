// The captured driver and the captures folder format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/captured_driver.h"
#include "sectors.h"

using namespace device;
namespace fs = std::filesystem;

namespace {

class TempFolder {
public:
    TempFolder() : path_(fs::temp_directory_path() / ("therminel-captures-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(counter_++))) {
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    void write(const std::string& relative, std::size_t size, char fill = 0) {
        fs::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative, std::ios::binary) << std::string(size, fill);
    }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

TEST(ParsePhysicalDrivePath, IsStrict) {
    const std::pair<std::u16string, std::optional<int>> cases[] = {
        {u"\\\\.\\PhysicalDrive0", 0},    {u"\\\\.\\PhysicalDrive19", 19},  {u"\\\\.\\PhysicalDrive255", 255},
        {u"\\\\.\\PhysicalDrive256", {}}, {u"\\\\.\\PhysicalDrive01", {}},  {u"\\\\.\\PhysicalDrive", {}},
        {u"\\\\.\\PhysicalDrive1a", {}},  {u"\\\\.\\PhysicalDrive-1", {}},  {u"\\\\.\\physicaldrive1", {}},
        {u"\\\\.\\PhysicalDrive 1", {}},  {u"\\\\.\\PhysicalDrive1 ", {}},  {u"\\\\.\\SMARTVSD", {}},
        {u"/dev/sda", {}},                {u"\\\\.\\PhysicalDrive0000", {}},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(ParsePhysicalDrivePath(path), expected);
}

TEST(LoadCaptures, ReadsDriveFoldersAndIgnoresOtherEntries) {
    TempFolder f;
    for (const char* name : {"identify.bin", "smart_data.bin", "thresholds.bin"}) f.write(std::string("7/") + name, 512, 'x');
    f.write("12/identify.bin", 512);  // the other two missing: those requests fail
    f.write("notes/identify.bin", 3);  // not a drive number: ignored
    f.write("007/identify.bin", 3);    // leading zeros: not a drive number
    f.write("README", 10);
    const auto drives = LoadCaptures(f.path());
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_TRUE(drives.at(7).identify && drives.at(7).smartData && drives.at(7).thresholds);
    EXPECT_EQ((*drives.at(7).identify)[100], 'x');
    EXPECT_TRUE(drives.at(12).identify);
    EXPECT_FALSE(drives.at(12).smartData);
}

TEST(LoadCaptures, BadInputNamesTheFile) {
    {
        TempFolder f;
        f.write("3/smart_data.bin", 511);
        try {
            LoadCaptures(f.path());
            FAIL() << "a short sector was accepted";
        } catch (const CaptureError& e) {
            EXPECT_NE(std::string(e.what()).find("3/smart_data.bin"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("511 bytes"), std::string::npos) << e.what();
        }
    }
    {
        TempFolder f;
        fs::create_directories(f.path() / "3" / "identify.bin");
        EXPECT_THROW(LoadCaptures(f.path()), CaptureError);
    }
    EXPECT_THROW(LoadCaptures("/nonexistent/therminel"), CaptureError);
}

TEST(CapturedDriver, MissingSectorFailsThatRequestOnly) {
    CapturedDriver driver;
    CapturedDrive d = fixtures::Drive("M", {});
    d.thresholds.reset();
    driver.setDrive(0, d);
    const HANDLE h = driver.open(u"\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SENDCMDINPARAMS in{};
    in.irDriveRegs.bCommandReg = ATA_SMART;
    in.irDriveRegs.bFeaturesReg = SMART_READ_THRESHOLDS;
    BYTE out[kDataAnswerSize];
    DWORD returned = 0;
    EXPECT_FALSE(driver.control(h, SMART_RCV_DRIVE_DATA, &in, sizeof in, out, sizeof out, &returned));
    in.irDriveRegs.bFeaturesReg = SMART_READ_DATA;
    EXPECT_TRUE(driver.control(h, SMART_RCV_DRIVE_DATA, &in, sizeof in, out, sizeof out, &returned));
    EXPECT_EQ(returned, kDataAnswerSize);
    driver.close(h);
    driver.close(h);  // a second close of the same handle is not counted
    EXPECT_EQ(driver.closes(), 1);
    EXPECT_FALSE(driver.control(h, SMART_RCV_DRIVE_DATA, &in, sizeof in, out, sizeof out, &returned));
}

TEST(CapturedDriver, OpensOnlyExistingDrivesWithOpenExisting) {
    CapturedDriver driver;
    driver.setDrive(1, fixtures::Drive("M", {}));
    EXPECT_EQ(driver.open(u"\\\\.\\PhysicalDrive1", 0, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(driver.open(u"\\\\.\\PhysicalDrive2", 0, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(driver.open(u"\\\\.\\SMARTVSD", 0, 0, CREATE_NEW), INVALID_HANDLE_VALUE);  // NT family
    int opened = -1;
    driver.onOpen = [&](int n) { opened = n; };
    const HANDLE h = driver.open(u"\\\\.\\PhysicalDrive1", 0, 0, OPEN_EXISTING);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(opened, 1);
    driver.close(h);
    EXPECT_EQ(driver.openHandles(), 0u);
}

}  // namespace
