// SPDX-License-Identifier: MIT
// The NVMe SMART / Health Information log (log 02h) of a drive, asked for as
// one storage query (IOCTL_STORAGE_QUERY_PROPERTY with the protocol-specific
// query), as Windows' own NVMe driver serves it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device/device.h"
#include "device/nvme_translate.h"

namespace smart {

using NvmeHealthLog = device::nvme::HealthLog;

// The query, byte for byte, on an open handle; the log from the answer when
// the call succeeded and its descriptor holds a whole log. Never closes the
// handle.
std::optional<NvmeHealthLog> ReadNvmeHealthLog(device::HANDLE handle);

// Opens "\\.\PhysicalDriveN", asks for the log and closes the handle again.
// nullopt on another platform family (its SMART driver device has no NVMe
// disks), for a drive that is not NVMe and for any failure.
std::optional<NvmeHealthLog> QueryNvmeHealthLog(std::uint8_t driveNumber);

}  // namespace smart
