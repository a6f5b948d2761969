// SPDX-License-Identifier: MIT
// The system calls of the Linux driver, behind one seam so that a test can
// watch every SG_IO the driver would issue, or stand in for a disk.
#pragma once

#include <filesystem>
#include <memory>

#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>

namespace device {

class SgIoSystem {
public:
    virtual ~SgIoSystem() = default;
    // Opens a disk node read-only, non-blocking, close-on-exec, never as a
    // controlling terminal.
    // Returns the descriptor, or minus the errno value.
    virtual int openDisk(const std::filesystem::path& node);
    // Whether an open descriptor is a block device (only those are driven).
    virtual bool isBlockDevice(int fd);
    // One SG_IO ioctl. Returns 0, or the errno value of a failed call.
    virtual int sgIo(int fd, sg_io_hdr_t& hdr);
    // One NVME_IOCTL_ADMIN_CMD ioctl on an NVMe namespace node. Returns the
    // ioctl's result: 0, a positive NVMe status (the command failed), or
    // minus the errno value of a failed call.
    virtual int nvmeAdmin(int fd, nvme_admin_cmd& command);
    virtual void closeDisk(int fd);
};

}  // namespace device
