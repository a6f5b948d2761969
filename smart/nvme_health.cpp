// SPDX-License-Identifier: MIT
// The NVMe health log through DeviceIoControl.
#include "nvme_health.h"

#include <cstring>

#include "smart_commands.h"

namespace smart {
namespace {

using namespace device;

constexpr std::size_t kQuerySize = kProtocolQueryDataAt + sizeof(NvmeHealthLog);  // 560: query and answer

}  // namespace

std::optional<NvmeHealthLog> ReadNvmeHealthLog(HANDLE handle) {
    // One buffer for the query and the answer, as the storage stack takes it:
    // the query's head, its protocol-specific block, then room for the log.
    std::array<BYTE, kQuerySize> buffer{};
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
    if (!DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, buffer.data(), kQuerySize, buffer.data(), kQuerySize,
                         &returned, nullptr))
        return std::nullopt;
    // The descriptor must be the one asked for, and say where a whole log lies
    // inside what came back.
    STORAGE_PROTOCOL_DATA_DESCRIPTOR head;
    if (returned < sizeof head || returned > kQuerySize) return std::nullopt;
    std::memcpy(&head, buffer.data(), sizeof head);
    const STORAGE_PROTOCOL_SPECIFIC_DATA& data = head.ProtocolSpecificData;
    if (head.Version != sizeof head || head.Size != sizeof head) return std::nullopt;
    if (data.ProtocolDataOffset < sizeof data || data.ProtocolDataLength < sizeof(NvmeHealthLog)) return std::nullopt;
    const std::size_t at = offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData) +
                           std::size_t{data.ProtocolDataOffset};
    if (at > returned || returned - at < sizeof(NvmeHealthLog)) return std::nullopt;
    NvmeHealthLog log;
    std::memcpy(log.data(), buffer.data() + at, log.size());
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
