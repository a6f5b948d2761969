// Which block devices the drive numbers count, and in which order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/linux/disks.h"
#include "fake_tree.h"

namespace {

using device::DiskNameLess;
using device::ListWholeDisks;
using linux_tests::FakeTree;

TEST(WholeDisks, CountsRealDisksInNaturalOrderAndLeavesOutTheRest) {
    FakeTree tree;
    for (const char* name : {"vda", "sdb", "sdaa", "sda", "nvme10n1", "nvme2n1", "cciss!c0d0"}) tree.block(name);
    // No hardware behind them: loop, ram, device-mapper, md, nbd.
    for (const char* name : {"loop0", "ram0", "dm-0", "md127", "nbd0"}) tree.block(name, false);
    // Left out by kind even with a device entry.
    for (const char* name : {"zram0", "sr0", "fd0"}) tree.block(name);
    tree.block("sdc");  // an optical drive by its SCSI type
    tree.attribute("sdc/device/type", "5");
    tree.attribute("sda/device/type", "0");
    tree.block("nvme0c0n1");  // a hidden multipath path
    tree.attribute("nvme0c0n1/hidden", "1");
    tree.attribute("nvme2n1/hidden", "0");

    std::vector<std::string> names, nodes;
    for (const auto& disk : ListWholeDisks(tree.sysBlock(), tree.dev())) {
        names.push_back(disk.name);
        nodes.push_back(disk.node.lexically_relative(tree.dev()).string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"cciss!c0d0", "nvme2n1", "nvme10n1", "sda", "sdb", "sdaa", "vda"}));
    EXPECT_EQ(nodes, (std::vector<std::string>{"cciss/c0d0", "nvme2n1", "nvme10n1", "sda", "sdb", "sdaa", "vda"}));
}

TEST(WholeDisks, MissingSysfsGivesNoDisks) {
    EXPECT_TRUE(ListWholeDisks("/nonexistent/sys/block", "/dev").empty());
}

TEST(WholeDisks, NameOrderCountsAsTheKernelCounts) {
    const std::pair<const char*, const char*> kBefore[] = {
        {"sdz", "sdaa"},         {"sdaz", "sdba"},        {"nvme2n1", "nvme10n1"}, {"nvme0n10", "nvme1n1"},
        {"nvme0n2", "nvme0n10"}, {"mmcblk0", "mmcblk1"}, {"hda", "sda"},          {"sda", "vda"},
        {"vdz", "xvda"},         {"sd", "sda"},
    };
    for (const auto& [a, b] : kBefore) {
        EXPECT_TRUE(DiskNameLess(a, b)) << a << " before " << b;
        EXPECT_FALSE(DiskNameLess(b, a)) << b << " not before " << a;
    }
    EXPECT_FALSE(DiskNameLess("sda", "sda"));
}

}  // namespace
