// SPDX-License-Identifier: MIT
// The four device services the drive-access code calls, and the one
// installed driver that answers them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "win_types.h"

namespace device {

// The device names: one whole drive by number (NT family), or the SMART
// driver device (any other family).
inline constexpr std::u16string_view kPhysicalDrivePrefix = u"\\\\.\\PhysicalDrive";
inline constexpr WCHAR kSmartVsdPath[] = u"\\\\.\\SMARTVSD";

// A drive number as text: decimal, 0-255, no leading zeros, nothing else.
template <class Char>
constexpr std::optional<int> ParseDriveNumber(std::basic_string_view<Char> text) {
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == Char('0'))) return std::nullopt;
    int number = 0;
    for (Char c : text) {
        if (c < Char('0') || c > Char('9')) return std::nullopt;
        number = number * 10 + static_cast<int>(c - Char('0'));
    }
    if (number > 255) return std::nullopt;
    return number;
}

// "\\.\PhysicalDriveN" for drive number N.
inline std::u16string PhysicalDrivePath(int number) {
    std::u16string path(kPhysicalDrivePrefix);
    for (char c : std::to_string(number)) path.push_back(static_cast<char16_t>(c));
    return path;
}

// Parses "\\.\PhysicalDriveN" strictly: N as ParseDriveNumber takes it.
constexpr std::optional<int> ParsePhysicalDrivePath(std::u16string_view path) {
    if (!path.starts_with(kPhysicalDrivePrefix)) return std::nullopt;
    return ParseDriveNumber(path.substr(kPhysicalDrivePrefix.size()));
}

// What stands behind the four operations: the Linux SG_IO driver, captured
// sectors, or a privileged helper process.
class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;
    // Platform family reported by GetVersionExW (VER_PLATFORM_WIN32_NT = 2).
    virtual DWORD platformId() const = 0;
    virtual HANDLE open(std::u16string_view path, DWORD access, DWORD share, DWORD disposition) = 0;
    virtual BOOL control(HANDLE handle, DWORD code, const void* in, DWORD inSize, void* out,
                         DWORD outSize, DWORD* returned) = 0;
    virtual void close(HANDLE handle) = 0;
};

// Installs the driver that answers from now on; returns the previous one.
// With none installed every open fails and GetVersionExW reports the NT family.
std::shared_ptr<DeviceDriver> InstallDriver(std::shared_ptr<DeviceDriver> driver);
std::shared_ptr<DeviceDriver> InstalledDriver();

// Installs a driver for the lifetime of the object (tests, tools).
class ScopedDriver {
public:
    explicit ScopedDriver(std::shared_ptr<DeviceDriver> driver)
        : previous_(InstallDriver(std::move(driver))) {}
    ~ScopedDriver() { InstallDriver(std::move(previous_)); }
    ScopedDriver(const ScopedDriver&) = delete;
    ScopedDriver& operator=(const ScopedDriver&) = delete;

private:
    std::shared_ptr<DeviceDriver> previous_;
};

// The platform operations, with the platform's arguments.
BOOL GetVersionExW(OSVERSIONINFOW* info);
HANDLE CreateFileW(const WCHAR* fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, void* inBuffer, DWORD inBufferSize, void* outBuffer,
                     DWORD outBufferSize, DWORD* bytesReturned, void* overlapped);
BOOL CloseHandle(HANDLE object);

// Handles as small integers, for drivers that keep a table of them.
inline HANDLE HandleFromIndex(std::uintptr_t index) { return reinterpret_cast<HANDLE>(index); }
inline std::uintptr_t IndexFromHandle(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace device
