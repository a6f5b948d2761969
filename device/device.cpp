// SPDX-License-Identifier: MIT
// The four device services, forwarded to the installed driver.
#include "device.h"

#include <cstring>
#include <mutex>

namespace device {
namespace {

// Guards the pointer only; calls into the driver run without the lock.
std::mutex gDriverMutex;
std::shared_ptr<DeviceDriver> gDriver;

// Returns a shared copy, so a driver replaced in the middle of a call lives until that call ends.
std::shared_ptr<DeviceDriver> Current() {
    std::lock_guard lock(gDriverMutex);
    return gDriver;
}

}  // namespace

std::shared_ptr<DeviceDriver> InstallDriver(std::shared_ptr<DeviceDriver> driver) {
    std::lock_guard lock(gDriverMutex);
    // After the swap the parameter holds the previous driver. Returning it means it is not
    // destroyed under the lock, and ScopedDriver can put it back.
    gDriver.swap(driver);
    return driver;
}

std::shared_ptr<DeviceDriver> InstalledDriver() { return Current(); }

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) return FALSE;
    const auto driver = Current();
    // Skips the leading size field, which keeps the caller's value.
    std::memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, sizeof(OSVERSIONINFOW) - sizeof(DWORD));
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwPlatformId = driver ? driver->platformId() : VER_PLATFORM_WIN32_NT;
    return TRUE;
}

HANDLE CreateFileW(const WCHAR* fileName, DWORD desiredAccess, DWORD shareMode, void* /*securityAttributes*/,
                   DWORD creationDisposition, DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
    const auto driver = Current();
    // A string_view cannot be built from a null pointer, so this test must come first.
    if (!driver || fileName == nullptr) return INVALID_HANDLE_VALUE;
    return driver->open(std::u16string_view(fileName), desiredAccess, shareMode, creationDisposition);
}

BOOL DeviceIoControl(HANDLE handle, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* bytesReturned, void* overlapped) {
    // Gives drivers a place to write the count even when the caller passes null.
    DWORD ignored = 0;
    DWORD* returned = bytesReturned ? bytesReturned : &ignored;
    *returned = 0;
    const auto driver = Current();
    // Only synchronous calls are served.
    if (!driver || overlapped != nullptr || handle == INVALID_HANDLE_VALUE) return FALSE;
    // A null buffer is accepted only with size 0, so a driver may judge a buffer by its size
    // alone.
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) return FALSE;
    return driver->control(handle, code, in, inSize, out, outSize, returned) ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) {
    const auto driver = Current();
    if (!driver || handle == INVALID_HANDLE_VALUE) return FALSE;
    // The driver reports nothing back, so closing an unknown handle also returns TRUE.
    driver->close(handle);
    return TRUE;
}

}  // namespace device
