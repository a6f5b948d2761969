// SPDX-License-Identifier: MIT
// The seam between the Windows driver and Windows: the kernel32 services it
// calls, as one table of function pointers over our own types. The real
// table (system_calls.cpp, the one file of the program that includes
// windows.h) forwards to kernel32; tests install a table of their own.
#pragma once

// Only plain types here: the one file with windows.h includes this header,
// and windows.h's macros rule out device/win_types.h there. They are the
// same types as the device layer's BOOL, DWORD, WCHAR and HANDLE.
#include <cstdint>

namespace device::win32 {

struct SystemCalls {
    // GetVersionExW's dwPlatformId (0 when the call fails).
    std::uint32_t (*platformId)();
    // CreateFileW with no security attributes, no flags and no template;
    // INVALID_HANDLE_VALUE (all bits set) on failure.
    void* (*createFile)(const char16_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition);
    // DeviceIoControl, synchronous.
    std::int32_t (*deviceIoControl)(void* device, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                                    std::uint32_t outSize, std::uint32_t* returned);
    std::int32_t (*closeHandle)(void* handle);
    std::uint32_t (*lastError)();
    // GetDevicePowerState: whether the disk is spinning, without waking it.
    std::int32_t (*getDevicePowerState)(void* device, std::int32_t* on);
};

// kernel32's own services. Only in the Windows build.
const SystemCalls& RealSystemCalls();

// GetLastError values the driver tells apart.
inline constexpr std::uint32_t kErrorAccessDenied = 5;  // ERROR_ACCESS_DENIED

}  // namespace device::win32
