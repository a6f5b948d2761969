// Application title and device access at start.
#include "startup.h"

#include <QApplication>
#include <QIcon>

#include "device/device.h"
#include "embedded_resources.h"

#if __has_include("device/linux/linux_driver.h")
#include "device/linux/linux_driver.h"
#define THERMINEL_HAVE_LINUX_DRIVER 1
#endif

#ifndef THERMINEL_APP_ID
#define THERMINEL_APP_ID "io.github.therminel.Therminel"
#endif
#ifndef THERMINEL_VERSION
#define THERMINEL_VERSION "1.1.0.0"
#endif

void SetApplicationTitle(const QString& title) {
    InitUiResources();
    // The name, not the display name: Qt would append a display name to every
    // window caption, and the main window's caption is its own.
    QApplication::setApplicationName(title);
    QApplication::setApplicationVersion(QStringLiteral(THERMINEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(THERMINEL_APP_ID));
    QIcon icon;
    for (int size : {32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/therminel-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
}

bool EnsureDeviceAccess() {
    // The window runs as the user. Raising the rights for the disks (a helper
    // started through polkit) belongs here, before the first window.
#ifdef THERMINEL_HAVE_LINUX_DRIVER
    device::InstallDriver(device::MakeDefaultDriver());
    return true;
#else
    return device::InstalledDriver() != nullptr;
#endif
}
