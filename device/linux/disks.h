// Which disks of the machine the drive numbers count, read from sysfs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace device {

struct WholeDisk {
    std::string name;             // kernel name, as in /sys/block ("sda", "nvme0n1")
    std::filesystem::path node;   // its device node ("/dev/sda")
};

// The whole disks under `sysBlock` (normally /sys/block), in drive-number
// order. Counted: block devices with a real device behind them (a "device"
// entry). Left out: loop, ram, zram, device-mapper, md, floppy and optical
// drives (sr*, or SCSI peripheral type 5), and hidden multipath paths.
// Partitions never appear in /sys/block. Order: DiskNameLess.
// A sysfs folder that cannot be read gives no disks.
std::vector<WholeDisk> ListWholeDisks(const std::filesystem::path& sysBlock,
                                      const std::filesystem::path& devDir);

// Natural order of kernel disk names: names are compared piece by piece,
// letters alphabetically and numbers by value (nvme2n1 before nvme10n1); the
// letter suffix of sd, vd, hd and xvd names counts as the kernel counts it
// (sdz before sdaa).
bool DiskNameLess(std::string_view a, std::string_view b);

}  // namespace device
