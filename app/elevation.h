// How the program gets its rights on the disks at every start: the window
// runs as the user; the disks are read by therminel-helper, which pkexec
// starts as root after polkit has asked for an administrator's password.
#pragma once

#include <functional>
#include <string>

#include <QString>

#include "device/remote/helper_process.h"

// Why the program cannot read the disks: a line for stderr and the text of
// the message box.
struct NoDeviceAccess {
    std::string line;  // English, for stderr
    QString text;      // for the message box (Japanese, then the English line)
};

NoDeviceAccess NoDeviceAccessMessage(const device::HelperStart& start);

// Tells the user once: the line on stderr, the text in a message box. On the
// offscreen platform, where nobody could close it, the box is not waited for.
void ShowNoDeviceAccess(const NoDeviceAccess& message);

// The exit status of a start without rights on the disks.
inline constexpr int kNoDeviceAccessExit = 1;

// Installs the driver for the whole run, before any window exists. As root:
// the Linux driver, in this process, without asking. Otherwise
// therminel-helper through pkexec, reached by a remote driver. Returns false
// after `report` was called once; the program must then end without a window.
bool ObtainDeviceAccess(const std::function<void(const NoDeviceAccess&)>& report = ShowNoDeviceAccess);
