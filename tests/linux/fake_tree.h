// SPDX-License-Identifier: MIT
// A throw-away folder standing in for /sys/block and /dev.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace linux_tests {

class FakeTree {
public:
    FakeTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "therminel-linux-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        std::filesystem::create_directories(sysBlock());
        std::filesystem::create_directories(dev());
    }
    ~FakeTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    FakeTree(const FakeTree&) = delete;
    FakeTree& operator=(const FakeTree&) = delete;

    std::filesystem::path sysBlock() const { return root_ / "sys" / "block"; }
    std::filesystem::path dev() const { return root_ / "dev"; }

    // A block device in sysfs; with `hardware` a "device" entry behind it.
    void block(const std::string& name, bool hardware = true) {
        std::filesystem::create_directories(sysBlock() / name);
        if (hardware) std::filesystem::create_directories(sysBlock() / name / "device");
    }
    void attribute(const std::string& relative, const std::string& value) {
        std::ofstream(sysBlock() / relative) << value << "\n";
    }
    // A device node (a regular file here).
    std::filesystem::path node(const std::string& name) {
        const auto path = dev() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "not a disk";
        return path;
    }

private:
    std::filesystem::path root_;
};

}  // namespace linux_tests
