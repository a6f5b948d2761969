// SPDX-License-Identifier: MIT
// The real system calls behind SgIoSystem.
#include "device/linux/sg_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace device {

int SgIoSystem::openDisk(const std::filesystem::path& node) {
    // Read-only is enough: SG_IO on a block device needs CAP_SYS_RAWIO for
    // ATA PASS-THROUGH, not write access to the node.
    int fd;
    do {
        fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0 ? fd : -errno;
}

bool SgIoSystem::isBlockDevice(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISBLK(st.st_mode);
}

int SgIoSystem::sgIo(int fd, sg_io_hdr_t& hdr) {
    int rc;
    do {
        rc = ::ioctl(fd, SG_IO, &hdr);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? errno : 0;
}

int SgIoSystem::nvmeAdmin(int fd, nvme_admin_cmd& command) {
    int rc;
    do {
        rc = ::ioctl(fd, NVME_IOCTL_ADMIN_CMD, &command);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? -errno : rc;
}

void SgIoSystem::closeDisk(int fd) {
    // The descriptor is gone after close(), even when it reports EINTR.
    ::close(fd);
}

}  // namespace device
