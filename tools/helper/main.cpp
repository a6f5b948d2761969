// therminel-helper: the one part of Therminel that runs as root. Started by
// the window through pkexec, it serves CreateFileW, DeviceIoControl and
// CloseHandle on the machine's disks, through the Linux driver and its
// allow-list, over its standard input and output, until its input ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "device/linux/linux_driver.h"
#include "serve.h"

int main(int argc, char** /*argv*/) {
    if (argc != 1) {
        std::fputs("therminel-helper: takes no arguments\n", stderr);
        return 2;
    }
    if (::isatty(STDOUT_FILENO) || ::isatty(STDIN_FILENO)) {
        std::fputs("therminel-helper: serves the disks to Therminel over a pipe; Therminel starts it\n", stderr);
        return 2;
    }
    // Nothing of the caller's reaches the disks' side: no other descriptors,
    // no environment, no working directory; no way to gain more rights.
    ::close_range(STDERR_FILENO + 1, ~0u, 0);
    ::clearenv();
    ::umask(077);
    if (::chdir("/") != 0) return 1;
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // A window that is gone shows as a failed write, not as a signal.
    ::signal(SIGPIPE, SIG_IGN);

    const auto driver = device::MakeDefaultDriver();
    return helper::ServeFrames(STDIN_FILENO, STDOUT_FILENO, *driver);
}
