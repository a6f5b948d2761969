// SPDX-License-Identifier: MIT
// The NVMe health log through DeviceIoControl.
#include "nvme_health.h"

#include <cstring>

#include "device/allow_list.h"
#include "smart_commands.h"

namespace smart {

using namespace device;

std::optional<NvmeHealthLog> ReadNvmeHealthLog(HANDLE handle) {
    // One buffer for the query and the answer, as the storage stack takes it:
    // the query's head, its protocol-specific block, then room for the log.
    std::array<BYTE, kNvmeHealthQuerySize> buffer{};
    STORAGE_PROPERTY_QUERY query;
    std::memset(&query, 0, sizeof query);
    query.PropertyId = StorageAdapterProtocolSpecificProperty;
    query.QueryType = PropertyStandardQuery;
    std::memcpy(buffer.data(), &query, kStorageQueryHeadSize);
    STORAGE_PROTOCOL_SPECIFIC_DATA protocol;
    std::memset(&protocol, 0, sizeof protocol);
    protocol.ProtocolType = ProtocolTypeNvme;
    protocol.DataType = NVMeDataTypeLogPage;
    protocol.ProtocolDataRequestValue = NVME_LOG_PAGE_HEALTH_INFO;
    protocol.ProtocolDataRequestSubValue = 0;  // from byte 0 of the log
    protocol.ProtocolDataOffset = sizeof protocol;
    protocol.ProtocolDataLength = sizeof(NvmeHealthLog);
    std::memcpy(buffer.data() + kStorageQueryHeadSize, &protocol, sizeof protocol);

    DWORD returned = 0;
    if (!DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, buffer.data(), kNvmeHealthQuerySize, buffer.data(), kNvmeHealthQuerySize,
                         &returned, nullptr))
        return std::nullopt;
    // The descriptor must be the one asked for, and say where a whole log lies
    // inside what came back.
    const BYTE* data = ProtocolAnswerData(buffer, returned, sizeof(NvmeHealthLog));
    if (data == nullptr) return std::nullopt;
    NvmeHealthLog log;
    std::memcpy(log.data(), data, log.size());
    return log;
}

std::optional<NvmeHealthLog> QueryNvmeHealthLog(std::uint8_t driveNumber) {
    OSVERSIONINFOW info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return std::nullopt;
    const HANDLE handle = OpenPhysicalDrive(driveNumber);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    auto log = ReadNvmeHealthLog(handle);
    CloseHandle(handle);
    return log;
}

}  // namespace smart
