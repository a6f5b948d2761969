// The system calls of the Linux driver, behind one seam so that a test can
// watch every SG_IO the driver would issue, or stand in for a disk.
#pragma once

#include <filesystem>
#include <memory>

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
    virtual void closeDisk(int fd);
};

}  // namespace device
