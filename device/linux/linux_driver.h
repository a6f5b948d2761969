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
#include <optional>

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
        // Never wake a sleeping disk: once a disk has answered a whole query,
        // every later query on it starts with CHECK POWER MODE, and a disk in
        // standby or sleep fails that query without any other command.
        bool spareSleepingDisks = true;
    };

    enum class PowerMode { Awake, Standby, Sleep };

    // A disk that existed but could not be opened or driven for lack of rights.
    struct Denial {
        std::filesystem::path node;  // its device node
        int error = 0;               // EACCES or EPERM
    };

    LinuxDriver();
    explicit LinuxDriver(Options options);
    ~LinuxDriver() override;  // closes every handle still open
    LinuxDriver(const LinuxDriver&) = delete;
    LinuxDriver& operator=(const LinuxDriver&) = delete;

    DWORD platformId() const override { return VER_PLATFORM_WIN32_NT; }
    // Only "\\.\PhysicalDriveN" with OPEN_EXISTING; the access and share
    // masks are not needed (the node is always opened read-only).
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
    // The first such disk, to name it (and the error) to a caller who is root already.
    std::optional<Denial> firstDenial() const;

    // CHECK POWER MODE alone on drive `number`, whatever spareSleepingDisks
    // says (NVMe disks are not asked: Awake). nullopt when there is no such
    // drive or it cannot be opened.
    std::optional<PowerMode> checkPowerMode(int number);

    std::size_t openHandles() const;

private:
    BOOL run(int fd, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
    void notePermission(int error, const std::filesystem::path& node);

    Options options_;
    mutable std::mutex mutex_;  // one request at a time; close waits for a running request
    std::map<std::uintptr_t, int> handles_;  // handle -> descriptor
    std::uintptr_t nextHandle_ = 0x1000;     // never reused, so a stale handle stays unknown
    std::atomic<bool> permissionDenied_{false};
    std::optional<Denial> firstDenial_;  // guarded by mutex_
};

// The driver the program uses unless a captures folder is given.
std::shared_ptr<DeviceDriver> MakeDefaultDriver();

}  // namespace device
