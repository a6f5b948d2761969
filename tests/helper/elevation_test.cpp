// The window's start as root on disks that refuse it: the disk and the error
// are named, never "rights" or "sudo".
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../linux/fake_tree.h"
#include "elevation.h"

namespace {

namespace fs = std::filesystem;
using device::LinuxDriver;

// Disk nodes that answer the open with the errno value given; others open.
class RefusingSystem : public device::SgIoSystem {
public:
    explicit RefusingSystem(std::map<std::string, int> errors) : errors_(std::move(errors)) {}
    int openDisk(const fs::path& node) override {
        const auto it = errors_.find(node.filename().string());
        if (it != errors_.end()) return -it->second;
        ++open_;
        return 100 + open_;
    }
    bool isBlockDevice(int) override { return true; }
    int sgIo(int, sg_io_hdr_t&) override { return ENOTTY; }
    void closeDisk(int) override { --open_; }
    int open_ = 0;

private:
    std::map<std::string, int> errors_;
};

TEST(RootStart, ADiskThatRefusesRootIsNamedWithItsError) {
    const struct {
        const char* what;
        std::vector<std::string> disks;
        std::map<std::string, int> errors;
        std::optional<std::string> named;  // the node and error the message names; none: no message
    } cases[] = {
        {"the only disk, EPERM", {"sda"}, {{"sda", EPERM}}, "sda could not be opened: Operation not permitted (EPERM)"},
        {"every disk refused: the first is named", {"sdb", "sda"}, {{"sda", EACCES}, {"sdb", EPERM}},
         "sda could not be opened: Permission denied (EACCES)"},
        {"one refuses, another opens", {"sda", "sdb"}, {{"sda", EPERM}}, std::nullopt},
        {"no disk at all", {}, {}, std::nullopt},
        {"a disk gone in between, not refused", {"sda"}, {{"sda", ENOENT}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        linux_tests::FakeTree tree;
        for (const auto& name : c.disks) {
            tree.block(name);
            tree.node(name);
        }
        const auto system = std::make_shared<RefusingSystem>(c.errors);
        LinuxDriver disks({.sysBlock = tree.sysBlock(), .devDir = tree.dev(), .system = system});
        const auto problem = RootDiskAccessProblem(disks);
        EXPECT_EQ(system->open_, 0) << "a probed disk was left open";
        ASSERT_EQ(problem.has_value(), c.named.has_value());
        if (!problem) continue;
        const std::string node = (tree.dev() / "sda").string();
        EXPECT_EQ(problem->line.rfind(tree.dev().string() + "/" + *c.named, 0), 0u) << problem->line;
        EXPECT_TRUE(problem->text.contains(QString::fromStdString(node))) << problem->text.toStdString();
        EXPECT_TRUE(problem->text.contains(QString::fromStdString(problem->line))) << "the English line follows";
        for (const char* said : {"needs root", "sudo", "start Therminel as root", "管理者権限", "root で起動"}) {
            EXPECT_FALSE(problem->text.contains(QString::fromUtf8(said))) << said;
        }
    }
}

TEST(RootStart, ARefusedControlRequestHasNoNodeAndSaysADisk) {
    const NoDeviceAccess m = RefusedAsRootMessage({{}, EPERM});
    EXPECT_EQ(m.line.rfind("a disk could not be opened: Operation not permitted (EPERM)", 0), 0u) << m.line;
}

}  // namespace
