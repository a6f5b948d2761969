// SPDX-License-Identifier: MIT
// Writes seed inputs for helper_fuzz or driver_fuzz into the folder given:
// whole queries as the program makes them, so that the fuzzers start from
// requests that reach the disk (and, at the second query, CHECK POWER MODE).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/remote/protocol.h"

namespace {

using namespace device;
using Bytes = std::vector<BYTE>;

struct Ask {
    DWORD code;
    BYTE command, features, cylLow, cylHigh;
    DWORD answerSize;
};
const Ask kQuery[] = {
    {SMART_SEND_DRIVE_COMMAND, ATA_SMART, SMART_ENABLE_OPERATIONS, SMART_CYL_LOW, SMART_CYL_HIGH, 17},
    {SMART_RCV_DRIVE_DATA, ATA_IDENTIFY_DEVICE, 0, 0, 0, 528},
    {SMART_RCV_DRIVE_DATA, ATA_SMART, SMART_READ_DATA, SMART_CYL_LOW, SMART_CYL_HIGH, 528},
    {SMART_RCV_DRIVE_DATA, ATA_SMART, SMART_READ_THRESHOLDS, SMART_CYL_LOW, SMART_CYL_HIGH, 528},
};

// The request block as the SMART command layer builds it.
Bytes Block(const Ask& a, BYTE drive) {
    SENDCMDINPARAMS r{};
    const bool identify = a.command == ATA_IDENTIFY_DEVICE;
    r.cBufferSize = identify || a.features == SMART_ENABLE_OPERATIONS ? 0 : 512;
    r.irDriveRegs = {a.features, 1, 1, a.cylLow, a.cylHigh, static_cast<BYTE>(0xA0 | ((drive & 1) << 4)), a.command, 0};
    r.bDriveNumber = identify ? 0 : drive;
    Bytes b(kRequestSize);
    std::memcpy(b.data(), &r, b.size());
    return b;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

void Write(const std::filesystem::path& file, const Bytes& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// helper_fuzz: answers (zeros: every command succeeds), then `queries` whole queries.
Bytes HelperSeed(const Bytes& answers, int queries, BYTE drive) {
    Bytes seed = answers;
    seed.resize(32, 0);
    const std::u16string path = u"\\\\.\\PhysicalDrive" + std::u16string(1, static_cast<char16_t>(u'0' + drive));
    for (int q = 0; q < queries; ++q) {
        const std::uint32_t handle = static_cast<std::uint32_t>(q + 1);  // the helper numbers them from 1
        Append(seed, remote::OpenFrame(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
        Append(seed, remote::ControlFrame(handle, SMART_GET_VERSION, {}, kVersionAnswerSize));
        for (const Ask& a : kQuery) Append(seed, remote::ControlFrame(handle, a.code, Block(a, drive), a.answerSize));
        Append(seed, remote::CloseFrame(handle));
    }
    return seed;
}

// driver_fuzz: the same as operations, each command followed by its answer
// (data fill, answer style 0: GOOD); `powerAnswer` before a later query.
// Drive 0 is the NVMe disk (no command for ENABLE, no CHECK POWER MODE).
Bytes DriverSeed(int queries, BYTE drive, const Bytes& powerAnswer) {
    Bytes seed = {1};  // the never-wake rule on
    for (int q = 0; q < queries; ++q) {
        Append(seed, {0, drive, 0});  // open the drive; the open succeeds
        for (std::size_t i = 0; i < std::size(kQuery); ++i) {
            const Ask& a = kQuery[i];
            Append(seed, {1, 0, static_cast<BYTE>(a.code == SMART_SEND_DRIVE_COMMAND ? 1 : 2), 0});
            Append(seed, Block(a, drive));
            seed.push_back(a.answerSize == 17 ? 3 : 7);  // index of 17 or 528 in the answer sizes
            if (q > 0 && i == 0) Append(seed, powerAnswer);
            if (drive == 0 && a.answerSize != 528) continue;  // NVMe: ENABLE needs no command
            if (a.answerSize == 528) seed.push_back(0x11);  // data fill
            seed.push_back(0);  // GOOD (NVMe: success)
        }
        Append(seed, {2, 0});  // close it
    }
    return seed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "helper" && kind != "driver") {
        std::fprintf(stderr, "usage: fuzz_seeds helper|driver FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    // The stand-in /sys/block: drive 0 is an NVMe disk, 1 and 2 are ATA disks.
    if (kind == "helper") {
        Write(folder / "one-query", HelperSeed({}, 1, 1));
        Write(folder / "two-queries-odd-drive", HelperSeed({}, 2, 2));
        // Descriptor sense with COUNT 00h (standby) on every command.
        Write(folder / "two-queries-standby", HelperSeed({0, 0, 1, 1, 0, 0, 0x50}, 2, 1));
        Write(folder / "two-queries-nvme", HelperSeed({}, 2, 0));
    } else {
        // CHECK POWER MODE: style 1 (descriptor sense), key, error, COUNT, STATUS.
        Write(folder / "awake", DriverSeed(2, 1, {1, 0x01, 0x00, 0xFF, 0x50}));
        Write(folder / "standby", DriverSeed(2, 1, {1, 0x01, 0x00, 0x00, 0x50}));
        Write(folder / "aborted", DriverSeed(2, 2, {3}));
        Write(folder / "nvme", DriverSeed(2, 0, {}));
    }
    return 0;
}
