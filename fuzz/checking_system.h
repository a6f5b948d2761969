// SPDX-License-Identifier: MIT
// A stand-in kernel for the fuzz targets: every SG_IO the Linux driver issues
// is checked against the program's fixed CDBs (and every NVMe admin command
// against its two fixed commands), written out here byte for byte
// (independently of the driver's own tables), and aborts the run when it is
// anything else, and so is every NVMe admin command; the answers come from a
// tape of fuzz bytes. Also aborts on an SG_IO or admin command to a descriptor
// that is not open, and on a descriptor left open.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <system_error>

#include <stdlib.h>

#include "device/linux/sg_io.h"

namespace fuzzing {

// ATA PASS-THROUGH (16) and (12) of IDENTIFY DEVICE, SMART READ DATA, READ
// THRESHOLDS, ENABLE OPERATIONS and CHECK POWER MODE; `dataIn` for the first three.
struct AllowedCdb {
    std::uint8_t bytes[16];
    std::size_t length;
    bool dataIn;
};
inline constexpr AllowedCdb kAllowedCdbs[] = {
    {{0x85, 0x08, 0x0e, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xa0, 0xec, 0x00}, 16, true},
    {{0x85, 0x08, 0x0e, 0x00, 0xd0, 0x00, 0x01, 0x00, 0x01, 0x00, 0x4f, 0x00, 0xc2, 0xa0, 0xb0, 0x00}, 16, true},
    {{0x85, 0x08, 0x0e, 0x00, 0xd1, 0x00, 0x01, 0x00, 0x01, 0x00, 0x4f, 0x00, 0xc2, 0xa0, 0xb0, 0x00}, 16, true},
    {{0x85, 0x06, 0x20, 0x00, 0xd8, 0x00, 0x01, 0x00, 0x01, 0x00, 0x4f, 0x00, 0xc2, 0xa0, 0xb0, 0x00}, 16, false},
    {{0x85, 0x06, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe5, 0x00}, 16, false},
    {{0xa1, 0x08, 0x0e, 0x00, 0x01, 0x01, 0x00, 0x00, 0xa0, 0xec, 0x00, 0x00}, 12, true},
    {{0xa1, 0x08, 0x0e, 0xd0, 0x01, 0x01, 0x4f, 0xc2, 0xa0, 0xb0, 0x00, 0x00}, 12, true},
    {{0xa1, 0x08, 0x0e, 0xd1, 0x01, 0x01, 0x4f, 0xc2, 0xa0, 0xb0, 0x00, 0x00}, 12, true},
    {{0xa1, 0x06, 0x20, 0xd8, 0x01, 0x01, 0x4f, 0xc2, 0xa0, 0xb0, 0x00, 0x00}, 12, false},
    {{0xa1, 0x06, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xe5, 0x00, 0x00}, 12, false},
};

// Bytes handed out one at a time, zeros once they run out.
class Tape {
public:
    explicit Tape(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    bool empty() const { return at_ >= bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

class CheckingSystem : public device::SgIoSystem {
public:
    explicit CheckingSystem(Tape& answers) : answers_(answers) {}
    ~CheckingSystem() override {
        if (!open_.empty()) std::abort();  // a descriptor the driver never closed
    }

    int openDisk(const std::filesystem::path&) override {
        const std::uint8_t b = answers_.next();
        if (b % 16 == 15) return -(b & 1 ? 13 /* EACCES */ : 2 /* ENOENT */);
        open_.insert(nextFd_);
        return nextFd_++;
    }
    bool isBlockDevice(int fd) override {
        if (!open_.count(fd)) std::abort();
        return true;
    }
    void closeDisk(int fd) override {
        if (open_.erase(fd) != 1) std::abort();  // closed twice, or never opened
    }

    int sgIo(int fd, sg_io_hdr_t& hdr) override {
        if (!open_.count(fd)) std::abort();
        const AllowedCdb* allowed = nullptr;
        for (const auto& cdb : kAllowedCdbs)
            if (hdr.cmdp != nullptr && hdr.cmd_len == cdb.length && std::memcmp(hdr.cmdp, cdb.bytes, cdb.length) == 0)
                allowed = &cdb;
        if (allowed == nullptr) std::abort();  // a CDB that is not one of the program's own
        if (hdr.interface_id != 'S' || hdr.sbp == nullptr || hdr.mx_sb_len == 0) std::abort();
        if (allowed->dataIn) {
            if (hdr.dxfer_direction != SG_DXFER_FROM_DEV || hdr.dxfer_len != 512 || hdr.dxferp == nullptr) std::abort();
        } else if (hdr.dxfer_direction != SG_DXFER_NONE || hdr.dxfer_len != 0) {
            std::abort();
        }
        return answer(hdr);
    }

    // NVMe admin commands: only Identify Controller and Get Log Page of the
    // SMART / Health log (NVMe Base Spec), every field as the program sets it.
    int nvmeAdmin(int fd, nvme_admin_cmd& command) override {
        if (!open_.count(fd)) std::abort();
        nvme_admin_cmd fixed = command;
        fixed.addr = 0;
        fixed.timeout_ms = 0;
        fixed.result = 0;
        nvme_admin_cmd identify{};
        identify.opcode = 0x06;
        identify.cdw10 = 0x01;
        identify.data_len = 4096;
        nvme_admin_cmd health{};
        health.opcode = 0x02;
        health.nsid = 0xFFFFFFFFu;
        health.cdw10 = 0x02 | (127u << 16);
        health.data_len = 512;
        if (command.addr == 0) std::abort();
        if (std::memcmp(&fixed, &identify, sizeof fixed) != 0 && std::memcmp(&fixed, &health, sizeof fixed) != 0)
            std::abort();  // an admin command that is not one of the program's own
        auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(command.addr));
        const std::uint8_t fill = answers_.next();
        // The leading fields (the health log's warning, temperature, spare and
        // used; the controller's IDs and serial) from the tape, the rest a pattern.
        for (std::uint32_t i = 0; i < command.data_len; ++i)
            data[i] = i < 64 ? answers_.next() : static_cast<std::uint8_t>(fill ^ (i * 13));
        const std::uint8_t style = answers_.next();
        if (style % 4 == 1) return 1 + answers_.next();   // an NVMe status
        if (style % 4 == 2) return -(1 + answers_.next() % 40);  // a failed ioctl
        return 0;
    }

private:
    void sense(sg_io_hdr_t& hdr, std::span<const std::uint8_t> bytes) {
        hdr.status = 0x02;
        hdr.driver_status = 0x08;
        const std::size_t n = std::min<std::size_t>(bytes.size(), hdr.mx_sb_len);
        std::memcpy(hdr.sbp, bytes.data(), n);
        hdr.sb_len_wr = static_cast<unsigned char>(n);
    }

    int answer(sg_io_hdr_t& hdr) {
        if (hdr.dxfer_len != 0) {
            auto* data = static_cast<std::uint8_t*>(hdr.dxferp);
            const std::uint8_t fill = answers_.next();
            for (unsigned i = 0; i < hdr.dxfer_len; ++i) data[i] = static_cast<std::uint8_t>(fill + i * 7);
        }
        const std::uint8_t style = answers_.next();
        switch (style % 9) {
            case 0: return 0;  // GOOD
            case 1: {          // descriptor sense with an ATA Status Return
                const std::uint8_t s[] = {0x72, answers_.next(), 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00,
                                          answers_.next(), 0x00, answers_.next(), 0, 0, 0, 0, 0, 0, 0xA0, answers_.next()};
                sense(hdr, s);
                return 0;
            }
            case 2: {  // fixed sense, the SAT layout of the information field
                const std::uint8_t s[] = {0x70, 0, answers_.next(), answers_.next(), answers_.next(), 0xA0,
                                          answers_.next(), 0x0A, 0, 0, 0, 0, 0x00, 0x1D};
                sense(hdr, s);
                return 0;
            }
            case 3: {  // ABORTED COMMAND, the kernel's fixed format
                const std::uint8_t s[] = {0x70, 0, 0x0B, 0, 0, 0, 0, 0x0A, 0x04, 0x51, 0xA0, 0x01, 0, 0, 0, 0, 0, 0x01};
                sense(hdr, s);
                return 0;
            }
            case 4: {  // ILLEGAL REQUEST, invalid operation code: the 12-byte CDB next
                const std::uint8_t s[] = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x20, 0x00};
                sense(hdr, s);
                return 0;
            }
            case 5: return 1 + answers_.next() % 40;  // a failed ioctl
            case 6:
                hdr.host_status = answers_.next();
                hdr.driver_status = answers_.next();
                return 0;
            case 7: hdr.resid = static_cast<int>(answers_.next()) - 128; return 0;
            default: {  // any sense bytes at all
                std::uint8_t s[32];
                const std::size_t n = answers_.next() % (sizeof s + 1);
                for (std::size_t i = 0; i < n; ++i) s[i] = answers_.next();
                sense(hdr, std::span<const std::uint8_t>(s, n));
                hdr.status = answers_.next();
                return 0;
            }
        }
    }

    Tape& answers_;
    std::set<int> open_;
    int nextFd_ = 100;
};

// A /sys/block of three disks (sda, sdb, nvme0n1) and a loop device, made once
// and removed at exit.
inline std::filesystem::path FakeSysBlock() {
    static char root[64] = {};  // trivially destroyed: still there for the exit handler
    if (root[0] == 0) {
        const std::string pattern = (std::filesystem::temp_directory_path() / "therminel-fuzz-XXXXXX").string();
        if (pattern.size() >= sizeof root) std::abort();
        std::memcpy(root, pattern.c_str(), pattern.size() + 1);
        if (mkdtemp(root) == nullptr) std::abort();
        const std::filesystem::path block = std::filesystem::path(root) / "block";
        for (const char* name : {"sda", "sdb", "nvme0n1"}) std::filesystem::create_directories(block / name / "device");
        std::filesystem::create_directories(block / "loop0");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        });
    }
    return std::filesystem::path(root) / "block";
}

}  // namespace fuzzing
