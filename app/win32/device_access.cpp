// Drive access at start on Windows. Windows has already asked for the
// administrator rights of the manifest (or not started the program), so
// the disks are opened by this process itself, through the device layer.
#include "device_access.h"

bool ObtainDeviceAccess() {
    // No driver of the machine's disks is linked into this build yet: every
    // probe fails and the window shows no drives.
    return true;
}
