// Captured drives: answers the SMART requests from stored sectors.
#include "captured_driver.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

namespace device {
namespace {

// One captures file of exactly `Size` bytes; nullopt when there is none.
// A file that exists in any form but cannot be read is bad input, named.
template <std::size_t Size>
std::optional<std::array<BYTE, Size>> ReadCaptureFile(const std::filesystem::path& file) {
    const std::string name = file.string();
    struct stat link {};
    if (::lstat(file.c_str(), &link) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw CaptureError(name + ": cannot be read (" + std::strerror(errno) + ")");
    }
    struct stat target = link;
    if (S_ISLNK(link.st_mode) && ::stat(file.c_str(), &target) != 0) {
        if (errno == ENOENT) throw CaptureError(name + ": dangling symlink");
        if (errno == ELOOP) throw CaptureError(name + ": symlink loop");
        throw CaptureError(name + ": cannot be read (" + std::strerror(errno) + ")");
    }
    if (!S_ISREG(target.st_mode)) throw CaptureError(name + ": not a regular file");
    if (static_cast<std::uintmax_t>(target.st_size) != Size)
        throw CaptureError(name + ": " + std::to_string(target.st_size) + " bytes, must be " + std::to_string(Size));
    std::ifstream in(file, std::ios::binary);
    std::array<BYTE, Size> bytes{};
    if (!in.read(reinterpret_cast<char*>(bytes.data()), bytes.size()))
        throw CaptureError(name + ": cannot be read");
    return bytes;
}

// Which step a control request is, judged by its code and registers.
std::optional<Step> StepOf(DWORD code, const SENDCMDINPARAMS* request) {
    if (code == SMART_GET_VERSION) return Step::GetVersion;
    if (request == nullptr) return std::nullopt;
    const IDEREGS& r = request->irDriveRegs;
    if (code == SMART_SEND_DRIVE_COMMAND && r.bCommandReg == ATA_SMART && r.bFeaturesReg == SMART_ENABLE_OPERATIONS)
        return Step::Enable;
    if (code == SMART_SEND_DRIVE_COMMAND && r.bCommandReg == ATA_SMART && r.bFeaturesReg == SMART_RETURN_STATUS)
        return Step::ReturnStatus;
    if (code == SMART_RCV_DRIVE_DATA && r.bCommandReg == ATA_IDENTIFY_DEVICE) return Step::Identify;
    if (code == SMART_RCV_DRIVE_DATA && r.bCommandReg == ATA_SMART && r.bFeaturesReg == SMART_READ_DATA)
        return Step::ReadData;
    if (code == SMART_RCV_DRIVE_DATA && r.bCommandReg == ATA_SMART && r.bFeaturesReg == SMART_READ_THRESHOLDS)
        return Step::ReadThresholds;
    return std::nullopt;
}

// The sector a data-in step answers with; an NVMe drive's through the translation.
std::optional<Sector> SectorFor(const CapturedDrive& drive, Step step) {
    if (drive.isNvme()) {
        if (step == Step::Identify)
            return drive.nvmeIdentify ? std::optional(nvme::IdentifySector(*drive.nvmeIdentify)) : std::nullopt;
        if (!drive.nvmeHealth) return std::nullopt;
        return step == Step::ReadData ? nvme::AttributeSector(*drive.nvmeHealth)
                                      : nvme::ThresholdSector(*drive.nvmeHealth);
    }
    return step == Step::Identify ? drive.identify : step == Step::ReadData ? drive.smartData : drive.thresholds;
}

}  // namespace

std::map<int, CapturedDrive> LoadCaptures(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw CaptureError(folder.string() + ": not a captures folder (no such directory)");
    std::map<int, CapturedDrive> drives;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) throw CaptureError(folder.string() + ": cannot be read (" + ec.message() + ")");
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        const auto number = ParseDriveNumber(std::string_view(name));
        if (!entry.is_directory(ec) || !number) continue;
        // A drive folder that cannot be listed would otherwise read as a drive without files.
        std::filesystem::directory_iterator check(entry.path(), ec);
        if (ec) throw CaptureError(entry.path().string() + ": cannot be read (" + ec.message() + ")");
        CapturedDrive drive;
        drive.identify = ReadCaptureFile<kSectorSize>(entry.path() / "identify.bin");
        drive.smartData = ReadCaptureFile<kSectorSize>(entry.path() / "smart_data.bin");
        drive.thresholds = ReadCaptureFile<kSectorSize>(entry.path() / "thresholds.bin");
        drive.nvmeIdentify = ReadCaptureFile<nvme::kIdentifySize>(entry.path() / "nvme_identify.bin");
        drive.nvmeHealth = ReadCaptureFile<nvme::kHealthLogSize>(entry.path() / "nvme_health.bin");
        drive.smartStatus = ReadCaptureFile<2>(entry.path() / "smart_status.bin");
        if (drive.isNvme() && (drive.identify || drive.smartData || drive.thresholds))
            throw CaptureError(entry.path().string() + ": holds both ATA sectors and NVMe captures");
        drives[*number] = std::move(drive);
    }
    return drives;
}

CapturedDrive* CapturedDriver::drive(int number) {
    auto it = drives_.find(number);
    return it == drives_.end() ? nullptr : &it->second;
}

bool CapturedDriver::fails(int number, Step step) const {
    return failures_.count({number, step}) != 0 || failures_.count({-1, step}) != 0;
}

HANDLE CapturedDriver::open(std::u16string_view path, DWORD access, DWORD share, DWORD disposition) {
    Call call;
    call.op = Op::Open;
    call.path = std::u16string(path);
    call.access = access;
    call.share = share;
    call.disposition = disposition;

    HANDLE handle = INVALID_HANDLE_VALUE;
    std::optional<int> number;
    if (platformId_ == VER_PLATFORM_WIN32_NT) {
        number = ParsePhysicalDrivePath(path);
        if (number && disposition != OPEN_EXISTING) number.reset();
        if (number && (!drives_.count(*number) || fails(*number, Step::Open))) number.reset();
    } else if (path == std::u16string_view(kSmartVsdPath) && !fails(-1, Step::Open)) {
        number = kSmartVsd;
    }
    if (number) {
        if (onOpen && *number != kSmartVsd) onOpen(*number);
        handle = HandleFromIndex(nextHandle_++);
        handles_[IndexFromHandle(handle)] = *number;
        ++opens_;
    }
    call.handle = handle;
    call.result = handle != INVALID_HANDLE_VALUE;
    if (logging) log_.push_back(std::move(call));
    return handle;
}

BOOL CapturedDriver::control(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                             DWORD* returned) {
    Call call;
    call.op = Op::Control;
    call.handle = handle;
    call.code = code;
    call.inSize = inSize;
    call.outSize = outSize;
    if (in != nullptr) call.in.assign(static_cast<const BYTE*>(in), static_cast<const BYTE*>(in) + inSize);

    BOOL result = FALSE;
    auto it = handles_.find(IndexFromHandle(handle));
    if (it != handles_.end()) result = answer(it->second, code, in, inSize, out, outSize, returned);
    call.result = result;
    if (logging) log_.push_back(std::move(call));
    return result;
}

BOOL CapturedDriver::answer(int handleDrive, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                            DWORD* returned) {
    SENDCMDINPARAMS request{};
    const bool hasRequest = in != nullptr && inSize >= sizeof(SENDCMDINPARAMS);
    if (hasRequest) std::memcpy(&request, in, sizeof request);

    // A handle on the SMART driver device reaches the drive named in the request.
    int number = handleDrive;
    if (number == kSmartVsd) number = code == SMART_GET_VERSION ? 0 : request.bDriveNumber;

    const auto step = StepOf(code, hasRequest ? &request : nullptr);
    if (step == Step::ReadData) lastHealth_.erase(number);  // only a log this read returns counts
    if (!step || fails(number, *step)) return FALSE;
    CapturedDrive* drive = this->drive(number);
    if (drive == nullptr) return FALSE;

    auto* bytes = static_cast<BYTE*>(out);
    switch (*step) {
    case Step::GetVersion: {
        if (outSize < sizeof(GETVERSIONINPARAMS)) return FALSE;
        GETVERSIONINPARAMS version{};
        version.bVersion = 1;
        version.bRevision = 1;
        version.bIDEDeviceMap = static_cast<BYTE>(1u << (number & 1));
        version.fCapabilities = 0x7;  // ATA ID, ATAPI ID, SMART commands
        std::memcpy(bytes, &version, sizeof version);
        *returned = sizeof version;
        return TRUE;
    }
    case Step::Enable:
        if (outSize < kAnswerHeadSize) return FALSE;
        std::memset(bytes, 0, kAnswerHeadSize);
        *returned = kAnswerHeadSize;
        return TRUE;
    case Step::ReturnStatus: {
        // An NVMe drive has no ATA status; its health log stands in.
        if (!drive->smartStatus || drive->isNvme() || outSize < kStatusAnswerSize) return FALSE;
        const DWORD size = sizeof(IDEREGS);
        std::memcpy(bytes, &size, sizeof size);
        std::memset(bytes + sizeof size, 0, kAnswerHeadSize - sizeof size);
        IDEREGS registers = request.irDriveRegs;
        registers.bCylLowReg = (*drive->smartStatus)[0];
        registers.bCylHighReg = (*drive->smartStatus)[1];
        std::memcpy(bytes + kAnswerHeadSize, &registers, sizeof registers);
        *returned = kStatusAnswerSize;
        return TRUE;
    }
    case Step::Identify:
    case Step::ReadData:
    case Step::ReadThresholds: {
        const auto sector = SectorFor(*drive, *step);
        if (!sector || outSize < kDataAnswerSize) return FALSE;
        if (drive->isNvme() && *step == Step::ReadData) lastHealth_[number] = *drive->nvmeHealth;
        const DWORD size = kSectorSize;
        std::memcpy(bytes, &size, sizeof size);
        std::memset(bytes + sizeof size, 0, kAnswerHeadSize - sizeof size);
        std::memcpy(bytes + kAnswerHeadSize, sector->data(), kSectorSize);
        *returned = kDataAnswerSize;
        return TRUE;
    }
    case Step::Open:
        break;
    }
    return FALSE;
}

std::optional<nvme::HealthLog> CapturedDriver::lastNvmeHealthLog(int number) const {
    const auto it = lastHealth_.find(number);
    if (it == lastHealth_.end()) return std::nullopt;
    return it->second;
}

void CapturedDriver::close(HANDLE handle) {
    Call call;
    call.op = Op::Close;
    call.handle = handle;
    call.result = handles_.erase(IndexFromHandle(handle)) != 0;
    if (call.result) ++closes_;
    if (logging) log_.push_back(std::move(call));
}

}  // namespace device
