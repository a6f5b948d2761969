// LinuxDriver: the handle table, the drive numbers, and one SG_IO per request.
#include "device/linux/linux_driver.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "device/device.h"
#include "device/linux/disks.h"
#include "device/linux/sat.h"

namespace device {
namespace {

// GETVERSIONINPARAMS capability bits.
constexpr DWORD kCapAtaIdCmd = 0x1;
constexpr DWORD kCapSmartCmd = 0x4;

// DRIVERSTATUS::bDriverError of a command that the device failed.
constexpr BYTE kSmartIdeError = 1;

constexpr std::size_t kSenseSize = 32;

void WriteHead(void* out, DWORD bufferSize, BYTE driverError, BYTE ideError) {
    SENDCMDOUTPARAMS head{};
    head.cBufferSize = bufferSize;
    head.DriverStatus.bDriverError = driverError;
    head.DriverStatus.bIDEError = ideError;
    std::memcpy(out, &head, kAnswerHeadSize);
}

}  // namespace

LinuxDriver::LinuxDriver() : LinuxDriver(Options{}) {}

LinuxDriver::LinuxDriver(Options options) : options_(std::move(options)) {
    if (!options_.system) options_.system = std::make_shared<SgIoSystem>();
}

LinuxDriver::~LinuxDriver() {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, fd] : handles_) options_.system->closeDisk(fd);
}

std::size_t LinuxDriver::openHandles() const {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

void LinuxDriver::notePermission(int error, const std::filesystem::path& node) {
    if (error != EACCES && error != EPERM) return;
    permissionDenied_ = true;
    if (!firstDenial_) firstDenial_ = Denial{node, error};
}

std::optional<LinuxDriver::Denial> LinuxDriver::firstDenial() const {
    std::lock_guard lock(mutex_);
    return firstDenial_;
}

std::optional<LinuxDriver::PowerMode> LinuxDriver::checkPowerMode(int number) {
    const std::u16string path = std::u16string(kPhysicalDrivePrefix) + [&] {
        std::u16string digits;
        for (char c : std::to_string(number)) digits.push_back(static_cast<char16_t>(c));
        return digits;
    }();
    const HANDLE handle = open(path, 0, 0, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    close(handle);
    return PowerMode::Awake;  // CHECK POWER MODE itself comes with the power-mode rule
}

HANDLE LinuxDriver::open(std::u16string_view path, DWORD /*access*/, DWORD /*share*/, DWORD disposition) {
    if (disposition != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
    const auto number = ParsePhysicalDrivePath(path);
    if (!number) return INVALID_HANDLE_VALUE;
    // Read anew at every open: disks come and go (a USB disk plugged in).
    const auto disks = ListWholeDisks(options_.sysBlock, options_.devDir);
    if (static_cast<std::size_t>(*number) >= disks.size()) return INVALID_HANDLE_VALUE;

    const int fd = options_.system->openDisk(disks[*number].node);
    if (fd < 0) {
        std::lock_guard lock(mutex_);
        notePermission(-fd, disks[*number].node);
        return INVALID_HANDLE_VALUE;
    }
    if (!options_.system->isBlockDevice(fd)) {
        options_.system->closeDisk(fd);
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard lock(mutex_);
    const std::uintptr_t handle = nextHandle_++;
    handles_[handle] = fd;
    return HandleFromIndex(handle);
}

void LinuxDriver::close(HANDLE handle) {
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(IndexFromHandle(handle));
    if (it == handles_.end()) return;
    options_.system->closeDisk(it->second);
    handles_.erase(it);
}

BOOL LinuxDriver::control(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                          DWORD* returned) {
    DWORD ignored = 0;
    if (returned == nullptr) returned = &ignored;
    *returned = 0;
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(IndexFromHandle(handle));
    if (it == handles_.end()) return FALSE;

    if (code == SMART_GET_VERSION) {
        if (out == nullptr || outSize < kVersionAnswerSize) return FALSE;
        GETVERSIONINPARAMS version{};
        version.bVersion = 1;
        version.bRevision = 1;
        version.bIDEDeviceMap = 1;  // one device behind the handle
        version.fCapabilities = kCapAtaIdCmd | kCapSmartCmd;
        std::memcpy(out, &version, sizeof version);
        *returned = kVersionAnswerSize;
        return TRUE;
    }
    return run(it->second, code, in, inSize, out, outSize, returned);
}

BOOL LinuxDriver::run(int fd, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                      DWORD* returned) {
    const auto plan = sat::PlanRequest(code, in, inSize, outSize);
    if (!plan || out == nullptr) return FALSE;  // refused: the disk never sees it
    const sat::Transfer transfer = sat::TransferOf(plan->op);

    std::array<BYTE, kSectorSize> sector{};
    std::array<BYTE, kSenseSize> sense{};
    sat::Completion completion;
    sat::Verdict verdict = sat::Verdict::Failure;
    // The 16-byte CDB first; the 12-byte one only for a device that does not
    // know it. Optical drives, where A1h would mean BLANK, are never opened.
    const auto cdb16 = sat::PassThrough16Of(plan->op);
    const auto cdb12 = sat::PassThrough12Of(plan->op);
    for (const bool twelve : {false, true}) {
        std::array<BYTE, 16> cdb = cdb16;
        if (twelve) {
            cdb.fill(0);
            std::copy(cdb12.begin(), cdb12.end(), cdb.begin());
        }
        sector.fill(0);
        sense.fill(0);

        sg_io_hdr_t hdr{};
        hdr.interface_id = 'S';
        hdr.cmd_len = static_cast<unsigned char>(twelve ? cdb12.size() : cdb16.size());
        hdr.cmdp = cdb.data();
        hdr.mx_sb_len = static_cast<unsigned char>(sense.size());
        hdr.sbp = sense.data();
        hdr.timeout = options_.timeoutMs;
        if (transfer == sat::Transfer::In) {
            hdr.dxfer_direction = SG_DXFER_FROM_DEV;
            hdr.dxfer_len = static_cast<unsigned>(sector.size());
            hdr.dxferp = sector.data();
        } else {
            hdr.dxfer_direction = SG_DXFER_NONE;
        }

        completion = {};
        completion.ioctlError = options_.system->sgIo(fd, hdr);
        notePermission(completion.ioctlError, {});
        completion.status = hdr.status;
        completion.hostStatus = hdr.host_status;
        completion.driverStatus = hdr.driver_status;
        completion.resid = hdr.resid;
        completion.sense = std::span<const BYTE>(sense.data(), std::min<std::size_t>(hdr.sb_len_wr, sense.size()));
        verdict = sat::Judge(completion, transfer);
        if (verdict != sat::Verdict::TryTwelve) break;
    }

    if (verdict != sat::Verdict::Success) {
        const auto parsed = sat::ParseSense(completion.sense);
        WriteHead(out, 0, kSmartIdeError, parsed && parsed->ataError ? *parsed->ataError : 0);
        return FALSE;
    }
    if (transfer == sat::Transfer::In) {
        WriteHead(out, kSectorSize, 0, 0);
        std::memcpy(static_cast<BYTE*>(out) + kAnswerHeadSize, sector.data(), sector.size());
        *returned = static_cast<DWORD>(kDataAnswerSize);
    } else {
        WriteHead(out, 0, 0, 0);
        *returned = static_cast<DWORD>(kAnswerHeadSize);
    }
    return TRUE;
}

std::shared_ptr<DeviceDriver> MakeDefaultDriver() { return std::make_shared<LinuxDriver>(); }

}  // namespace device
