// The driver for the machine's real disks: \\.\PhysicalDriveN is the N-th
// whole disk (ListWholeDisks), and each allowed SMART request becomes one SG_IO
// ATA PASS-THROUGH command, which libata (or a USB bridge speaking SAT) hands
// to the drive as an ATA command.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "device/device.h"
#include "device/linux/sg_io.h"

namespace device {

class LinuxDriver : public DeviceDriver {
public:
    struct Options {
        std::filesystem::path sysBlock = "/sys/block";
        std::filesystem::path devDir = "/dev";
        std::shared_ptr<SgIoSystem> system;  // the real system calls when empty
        unsigned timeoutMs = 20000;          // per command; a drive spinning up takes seconds
    };

    LinuxDriver();
    explicit LinuxDriver(Options options);
    ~LinuxDriver() override;  // closes every handle still open
    LinuxDriver(const LinuxDriver&) = delete;
    LinuxDriver& operator=(const LinuxDriver&) = delete;

    DWORD platformId() const override { return VER_PLATFORM_WIN32_NT; }
    // Only "\\.\PhysicalDriveN" with OPEN_EXISTING; the access and share
    // masks are not needed (the node is always opened read-write).
    HANDLE open(std::u16string_view path, DWORD access, DWORD share, DWORD disposition) override;
    // SMART_GET_VERSION, and the four allowed ATA commands (sat::PlanRequest).
    // Anything else is refused without touching the disk.
    BOOL control(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                 DWORD* returned) override;
    // Unknown and already closed handles are ignored.
    void close(HANDLE handle) override;

    // True once a disk existed but could not be opened or driven for lack of
    // rights (EACCES/EPERM): the caller should tell the user to run as root.
    bool sawPermissionDenied() const { return permissionDenied_.load(); }

    std::size_t openHandles() const;

private:
    BOOL run(int fd, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
    void notePermission(int error);

    Options options_;
    mutable std::mutex mutex_;  // one request at a time; close waits for a running request
    std::map<std::uintptr_t, int> handles_;  // handle -> descriptor
    std::uintptr_t nextHandle_ = 0x1000;     // never reused, so a stale handle stays unknown
    std::atomic<bool> permissionDenied_{false};
};

// The driver the program uses unless a captures folder is given.
std::shared_ptr<DeviceDriver> MakeDefaultDriver();

}  // namespace device
