// SPDX-License-Identifier: MIT
// Drive access at start on Windows, through the Windows driver.
#include "device_access.h"

#include <QString>

#include <memory>

#include "device/device.h"
#include "device/win32/win32_driver.h"
#include "startup.h"
#include "tform1.h"

namespace {

// Whether any disk the window probes opens; false also when none exists.
bool AnyDiskOpens(device::Win32Driver& disks) {
    using namespace device;
    for (int n = 0; n < kProbedDrives; ++n) {
        const HANDLE handle = disks.open(PhysicalDrivePath(n), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        if (handle != INVALID_HANDLE_VALUE) {
            disks.close(handle);
            return true;
        }
    }
    return false;
}

void ShowNoRights() {
    ShowStartError(QStringLiteral("ディスクを読むには管理者の権限が必要です。Therminel を管理者として実行してください。\n\n"
                                  "Reading the disks needs administrator rights: run Therminel as administrator."));
}

}  // namespace

bool ObtainDeviceAccess() {
    auto disks = std::make_shared<device::Win32Driver>();
    if (!AnyDiskOpens(*disks) && disks->sawPermissionDenied()) {
        ShowNoRights();
        return false;
    }
    device::InstallDriver(std::move(disks));
    return true;
}
