// SPDX-License-Identifier: MIT
// The SMART command layer: device paths, open arguments and every request
// byte, checked against the captured driver's call log.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "device/captured_driver.h"
#include "sectors.h"
#include "smart/smart_commands.h"

using namespace device;
using namespace smart;

namespace {

// Members are built in the order they are declared, so driver must stay above installed, which
// takes it as its argument. They are destroyed in reverse, so the installation ends while the
// driver is still held.
struct Harness {
    std::shared_ptr<CapturedDriver> driver = std::make_shared<CapturedDriver>();
    ScopedDriver installed{driver};
    Harness() {
        // Drive 1 is not in the list, and AbsentDriveGivesInvalidHandle depends on that gap. The
        // numbers 2 and 3 give an even and an odd drive, 19 a two-digit path, and 255 is the
        // largest a BYTE can hold.
        for (int n : {0, 2, 3, 19, 255}) driver->setDrive(n, fixtures::Drive("MODEL", {fixtures::Temperature(40)}));
    }
};

struct OpenCase {
    DWORD platform;
    BYTE drive;
    std::u16string path;
    DWORD access, share, disposition;
};

TEST(OpenDriveHandle, PathAndArgumentsFollowThePlatformFamily) {
    // On the NT family the drive number is part of the path, and the device is opened for reading
    // and writing, shared both ways, as an existing one (3). On the other platforms every number
    // opens the same SMARTVSD device without access rights or sharing and with disposition 1,
    // CREATE_NEW.
    const OpenCase cases[] = {
        {VER_PLATFORM_WIN32_NT, 0, u"\\\\.\\PhysicalDrive0", 0xC0000000, 3, 3},
        {VER_PLATFORM_WIN32_NT, 19, u"\\\\.\\PhysicalDrive19", 0xC0000000, 3, 3},
        {VER_PLATFORM_WIN32_NT, 255, u"\\\\.\\PhysicalDrive255", 0xC0000000, 3, 3},
        {VER_PLATFORM_WIN32_WINDOWS, 0, u"\\\\.\\SMARTVSD", 0, 0, 1},
        {VER_PLATFORM_WIN32_WINDOWS, 19, u"\\\\.\\SMARTVSD", 0, 0, 1},
        {VER_PLATFORM_WIN32s, 255, u"\\\\.\\SMARTVSD", 0, 0, 1},
    };
    for (const auto& c : cases) {
        // A new harness for each case starts with an empty log, so the size check below means that
        // the open made one driver call and no other.
        Harness h;
        h.driver->setPlatformId(c.platform);
        const HANDLE handle = OpenDriveHandle(c.drive);
        ASSERT_EQ(h.driver->log().size(), 1u);
        const auto& call = h.driver->log()[0];
        EXPECT_EQ(call.path, c.path) << int(c.drive);
        EXPECT_EQ(call.access, c.access);
        EXPECT_EQ(call.share, c.share);
        EXPECT_EQ(call.disposition, c.disposition);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
        CloseHandle(handle);
    }
}

TEST(OpenDriveHandle, PathLengths) {
    Harness h;
    CloseHandle(OpenDriveHandle(0));
    CloseHandle(OpenDriveHandle(19));
    EXPECT_EQ(h.driver->log()[0].path.size(), 18u);
    // Entry 1 is the close of the first handle, so the second open is entry 2. The prefix
    // \\.\PhysicalDrive has 17 characters, which gives 18 with one digit and 19 with two.
    EXPECT_EQ(h.driver->log()[2].path.size(), 19u);
}

TEST(OpenDriveHandle, AbsentDriveGivesInvalidHandle) {
    Harness h;
    EXPECT_EQ(OpenDriveHandle(1), INVALID_HANDLE_VALUE);
    // The counter covers opens that succeed, so a refused one leaves it at 0 and there is no
    // handle to close.
    EXPECT_EQ(h.driver->opens(), 0);
}

TEST(OpenDriveHandle, NoDriverInstalledFailsCleanly) {
    ScopedDriver none(nullptr);
    EXPECT_EQ(OpenDriveHandle(0), INVALID_HANDLE_VALUE);
}

// The 33 request bytes as they must leave the layer.
using Bytes = std::vector<BYTE>;
// Builds the expected packet byte by byte and without the layer's own structures, so a shifted
// field there shows up as a difference. Byte 11 and bytes 13 to 32 are not set and must therefore
// be zero in the real request too.
Bytes Request(DWORD bufferSize, BYTE features, BYTE cylLow, BYTE cylHigh, BYTE head, BYTE command, BYTE driveNumber) {
    Bytes b(33, 0);
    // Copied in the machine's byte order: on a little-endian machine 512 becomes 00 02 00 00.
    std::memcpy(b.data(), &bufferSize, 4);
    b[4] = features;
    b[5] = 0x01;  // sector count
    b[6] = 0x01;  // sector number
    b[7] = cylLow;
    b[8] = cylHigh;
    b[9] = head;
    b[10] = command;
    b[12] = driveNumber;
    return b;
}

enum class Routine { Enable, Identify, ReadData, ReadThresholds };

struct RequestCase {
    Routine routine;
    BYTE drive;
    DWORD code;
    Bytes bytes;
    DWORD answerLength;
};

// The results of the routines are dropped because the caller judges the logged request. The answer
// buffer is needed for the call but is not looked at.
void RunRoutine(Routine routine, HANDLE handle, BYTE drive) {
    DataAnswer answer;
    DWORD returned = 0;
    switch (routine) {
    case Routine::Enable: EnableSmart(handle, drive); break;
    case Routine::Identify: IdentifyDrive(handle, drive, answer); break;
    case Routine::ReadData: ReadSmartAttributes(handle, drive, answer, returned); break;
    case Routine::ReadThresholds: ReadSmartThresholds(handle, drive, answer, returned); break;
    }
}

TEST(Requests, EveryByteOfEveryRequestForEvenAndOddDrives) {
    // The head byte is A0 for an even drive and B0 for an odd one, so 255 gets B0. IDENTIFY sends
    // drive number 0 for any drive, yet its head byte still follows the real number. Answers are a
    // 16-byte header plus the data: 16 + 1 = 17 for Enable and 16 + 512 = 528 for the sector
    // reads.
    const RequestCase cases[] = {
        {Routine::Enable, 2, 0x7C084, Request(0, 0xD8, 0x4F, 0xC2, 0xA0, 0xB0, 2), 17},
        {Routine::Enable, 3, 0x7C084, Request(0, 0xD8, 0x4F, 0xC2, 0xB0, 0xB0, 3), 17},
        {Routine::Identify, 2, 0x7C088, Request(0, 0x00, 0x00, 0x00, 0xA0, 0xEC, 0), 528},
        {Routine::Identify, 3, 0x7C088, Request(0, 0x00, 0x00, 0x00, 0xB0, 0xEC, 0), 528},
        {Routine::ReadData, 2, 0x7C088, Request(512, 0xD0, 0x4F, 0xC2, 0xA0, 0xB0, 2), 528},
        {Routine::ReadData, 3, 0x7C088, Request(512, 0xD0, 0x4F, 0xC2, 0xB0, 0xB0, 3), 528},
        {Routine::ReadThresholds, 2, 0x7C088, Request(512, 0xD1, 0x4F, 0xC2, 0xA0, 0xB0, 2), 528},
        {Routine::ReadThresholds, 3, 0x7C088, Request(512, 0xD1, 0x4F, 0xC2, 0xB0, 0xB0, 3), 528},
        {Routine::ReadThresholds, 255, 0x7C088, Request(512, 0xD1, 0x4F, 0xC2, 0xB0, 0xB0, 255), 528},
        {Routine::Identify, 0, 0x7C088, Request(0, 0x00, 0x00, 0x00, 0xA0, 0xEC, 0), 528},
    };
    for (const auto& c : cases) {
        Harness h;
        const HANDLE handle = OpenPhysicalDrive(c.drive);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        // Drops the open from the log, so that the size check after the routine proves one request
        // for each routine.
        h.driver->clearLog();
        RunRoutine(c.routine, handle, c.drive);
        ASSERT_EQ(h.driver->log().size(), 1u);
        const auto& call = h.driver->log()[0];
        EXPECT_EQ(call.code, c.code);
        EXPECT_EQ(call.inSize, 33u);
        EXPECT_EQ(call.in, c.bytes) << "routine " << int(c.routine) << " drive " << int(c.drive);
        EXPECT_EQ(call.outSize, c.answerLength);
        EXPECT_TRUE(call.result);
        CloseHandle(handle);
    }
}

TEST(Requests, GetVersionSendsNoInputAndAsksFor24Bytes) {
    Harness h;
    const HANDLE handle = OpenPhysicalDrive(0);
    GETVERSIONINPARAMS answer;
    EXPECT_TRUE(SmartGetVersion(handle, answer));
    // The open comes first in the log, so the request is read from the back.
    const auto& call = h.driver->log().back();
    EXPECT_EQ(call.code, 0x74080u);
    EXPECT_EQ(call.inSize, 0u);
    EXPECT_TRUE(call.in.empty());
    EXPECT_EQ(call.outSize, 24u);
    CloseHandle(handle);
}

// With SMARTVSD the path is the same for each drive, so the handle says nothing about which one is
// meant. The request has to carry it: the sector read holds 3, while IDENTIFY holds 0 and shows
// the odd drive in its head byte B0 alone.
TEST(Requests, SmartVsdCarriesTheDriveInTheRequestOnly) {
    Harness h;
    h.driver->setPlatformId(VER_PLATFORM_WIN32_WINDOWS);
    const HANDLE handle = OpenDriveHandle(3);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    h.driver->clearLog();
    RunRoutine(Routine::Identify, handle, 3);
    RunRoutine(Routine::ReadData, handle, 3);
    EXPECT_EQ(h.driver->log()[0].in, Request(0, 0x00, 0x00, 0x00, 0xB0, 0xEC, 0));
    EXPECT_EQ(h.driver->log()[1].in, Request(512, 0xD0, 0x4F, 0xC2, 0xB0, 0xB0, 3));
    CloseHandle(handle);
}

TEST(Requests, AnswerBufferIsZeroedEvenWhenTheRequestFails) {
    Harness h;
    h.driver->failStep(-1, Step::ReadData);
    const HANDLE handle = OpenPhysicalDrive(0);
    DataAnswer answer;
    // Filled with CC so that a byte the routine fails to clear would show. A buffer that started
    // out as zeros would pass without proving anything.
    answer.fill(0xCC);
    DWORD returned = 77;
    EXPECT_FALSE(ReadSmartAttributes(handle, 0, answer, returned));
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](BYTE b) { return b == 0; }));
    GETVERSIONINPARAMS version;
    std::memset(&version, 0xCC, sizeof version);
    h.driver->failStep(-1, Step::GetVersion);
    EXPECT_FALSE(SmartGetVersion(handle, version));
    EXPECT_EQ(version.bVersion, 0);
    EXPECT_EQ(version.fCapabilities, 0u);
    CloseHandle(handle);
}

// A failed request must leave the handle open, because the caller opened it and closes it. After
// two failures the driver still counts one open handle and no close.
TEST(Requests, SuccessComesFromTheCallOnlyAndNoRoutineClosesTheHandle) {
    Harness h;
    const HANDLE handle = OpenPhysicalDrive(0);
    h.driver->failStep(-1, Step::Enable);
    h.driver->failStep(-1, Step::Identify);
    DataAnswer answer;
    EXPECT_FALSE(EnableSmart(handle, 0));
    EXPECT_FALSE(IdentifyDrive(handle, 0, answer));
    EXPECT_EQ(h.driver->closes(), 0);
    EXPECT_EQ(h.driver->openHandles(), 1u);
    CloseHandle(handle);
}

struct SwapCase {
    const char* name;
    std::array<BYTE, 40> field;
    std::u16string expected;
};

// The bytes are given in the order the drive stores them, with the two characters of each pair
// exchanged. The rest of the 40 bytes takes the fill value.
std::array<BYTE, 40> FieldOf(std::initializer_list<BYTE> head, BYTE fill) {
    std::array<BYTE, 40> f;
    f.fill(fill);
    std::copy(head.begin(), head.end(), f.begin());
    return f;
}

TEST(SwapIdentifyString, ExamplesOfTheByteOrder) {
    std::array<BYTE, 40> forty;
    // Flipping the lowest bit of the index exchanges neighbours: position 0 gets B and position 1
    // gets A, so the swapped field reads ABCD and so on.
    for (std::size_t i = 0; i < 40; ++i) forty[i] = static_cast<BYTE>('A' + (i ^ 1) % 26);
    std::u16string fortyText;
    // Stops at 39 because the last of the 40 bytes is cleared to end the string, so the character
    // that the swap moves there is lost.
    for (std::size_t i = 0; i < 39; ++i) fortyText.push_back(static_cast<char16_t>(u'A' + i % 26));

    auto zeroAt10 = FieldOf({}, 'x');
    zeroAt10[11] = 0;  // lands at byte 10 once swapped

    const SwapCase cases[] = {
        {"ABCD then spaces", FieldOf({0x42, 0x41, 0x44, 0x43}, ' '), u"ABCD" + std::u16string(35, u' ')},
        {"40 characters keep 39", forty, fortyText},
        {"cut at the first 0", zeroAt10, u"xxxxxxxxxx"},
        {"all zero", FieldOf({}, 0), u""},
    };
    for (auto c : cases) {
        // The routine rewrites its argument, so a copy is passed and then inspected. The text
        // stops at the first zero byte, but trailing spaces are kept: ABCD comes back with 35 of
        // them.
        auto field = c.field;
        EXPECT_EQ(SwapIdentifyString(field), c.expected) << c.name;
        EXPECT_EQ(field[39], 0) << c.name << ": byte 39 is cleared in place";
    }
}

TEST(SwapIdentifyString, SwapsInPlaceAndKeepsHighBytes) {
    auto field = FieldOf({0x42, 0x41, 0xE9, 0x43}, ' ');
    // Byte E9 must become U+00E9. Widened through a signed char it would turn into U+FFE9 instead.
    EXPECT_EQ(SwapIdentifyString(field).substr(0, 4), u"ABC\u00E9");
    EXPECT_EQ(field[0], 0x41);
    EXPECT_EQ(field[1], 0x42);
}

}  // namespace
