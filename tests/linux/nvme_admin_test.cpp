// The NVMe admin allow-list: the two commands exactly, everything else
// refused before the ioctl; and which disks are NVMe namespaces.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "device/linux/nvme_admin.h"
#include "device/linux/sg_io.h"

namespace {

using namespace device;
using nvme::AdminOp;

// Counts the admin ioctls that get through; answers with `rc`.
class CountingSystem : public SgIoSystem {
public:
    int nvmeAdmin(int, nvme_admin_cmd& command) override {
        seen.push_back(command);
        return rc;
    }
    int sgIo(int, sg_io_hdr_t&) override {
        ++sgIos;
        return EIO;
    }
    int rc = 0;
    int sgIos = 0;
    std::vector<nvme_admin_cmd> seen;
};

TEST(NvmeAdmin, NamespaceNames) {
    const std::pair<const char*, bool> cases[] = {
        {"nvme0n1", true},   {"nvme10n2", true},  {"nvme0n10", true},  {"nvme0c0n1", false}, {"nvme0n1p1", false},
        {"nvme0", false},    {"nvme0n", false},   {"nvmen1", false},   {"sda", false},       {"nvme0n1 ", false},
        {"xnvme0n1", false}, {"nvme-0n1", false}, {"nvme0n1n1", false}, {"vda", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(nvme::IsNamespaceName(name), expected) << name;
}

TEST(NvmeAdmin, TheTwoCommandsAsSent) {
    std::array<BYTE, 4096> buffer{};
    CountingSystem system;
    int error = -1;
    auto identify = nvme::BuildAdminCommand(AdminOp::IdentifyController, buffer, 5000);
    EXPECT_EQ(nvme::SubmitAdmin(system, 7, identify, error), nvme::AdminResult::Success);
    auto log = nvme::BuildAdminCommand(AdminOp::GetHealthLog, std::span(buffer).first(512), 5000);
    EXPECT_EQ(nvme::SubmitAdmin(system, 7, log, error), nvme::AdminResult::Success);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(system.seen.size(), 2u);
    const nvme_admin_cmd& i = system.seen[0];
    EXPECT_EQ(i.opcode, 0x06);
    EXPECT_EQ(i.nsid, 0u);
    EXPECT_EQ(i.cdw10, 0x01u);  // CNS 01h: the controller
    EXPECT_EQ(i.data_len, 4096u);
    EXPECT_EQ(i.addr, reinterpret_cast<std::uintptr_t>(buffer.data()));
    EXPECT_EQ(i.timeout_ms, 5000u);
    const nvme_admin_cmd& l = system.seen[1];
    EXPECT_EQ(l.opcode, 0x02);
    EXPECT_EQ(l.nsid, 0xFFFFFFFFu);
    EXPECT_EQ(l.cdw10, 0x007F0002u);  // log 02h, 128 dwords
    EXPECT_EQ(l.data_len, 512u);
    for (const nvme_admin_cmd& c : system.seen) {
        EXPECT_EQ(c.flags, 0);
        EXPECT_EQ(c.metadata, 0u);
        EXPECT_EQ(c.metadata_len, 0u);
        EXPECT_EQ(c.cdw2 | c.cdw3 | c.cdw11 | c.cdw12 | c.cdw13 | c.cdw14 | c.cdw15, 0u);
    }
    EXPECT_EQ(system.sgIos, 0);
}

// Every field of either command changed to another value: refused, no ioctl.
TEST(NvmeAdmin, EveryOtherCommandIsRefusedWithoutAnIoctl) {
    std::array<BYTE, 4096> buffer{};
    struct Change {
        std::string what;
        AdminOp op;
        std::function<void(nvme_admin_cmd&)> apply;
    };
    std::vector<Change> changes;
    for (AdminOp op : {AdminOp::IdentifyController, AdminOp::GetHealthLog}) {
        const std::string name = op == AdminOp::IdentifyController ? "identify: " : "health log: ";
        for (unsigned opcode = 0; opcode < 256; ++opcode)  // other commands, and the other directions
            if (opcode != (op == AdminOp::IdentifyController ? 0x06u : 0x02u))
                changes.push_back({name + "opcode " + std::to_string(opcode), op,
                                   [opcode](nvme_admin_cmd& c) { c.opcode = static_cast<BYTE>(opcode); }});
        for (unsigned low = 0; low < 256; ++low)  // CNS, or log identifier
            if (low != (op == AdminOp::IdentifyController ? 0x01u : 0x02u))
                changes.push_back({name + "cdw10 bits 7:0 = " + std::to_string(low), op,
                                   [low](nvme_admin_cmd& c) { c.cdw10 = (c.cdw10 & ~0xFFu) | low; }});
        for (std::uint32_t length : {0u, 1u, 511u, 513u, 1024u, 4095u, 4097u, 8192u, 0xFFFFFFFFu, op == AdminOp::IdentifyController ? 512u : 4096u})
            changes.push_back({name + "data_len " + std::to_string(length), op,
                               [length](nvme_admin_cmd& c) { c.data_len = length; }});
        for (std::uint32_t nsid : {0u, 1u, 2u, 0xFFFFFFFEu, 0xFFFFFFFFu})
            if (nsid != (op == AdminOp::IdentifyController ? 0u : 0xFFFFFFFFu))
                changes.push_back({name + "nsid " + std::to_string(nsid), op,
                                   [nsid](nvme_admin_cmd& c) { c.nsid = nsid; }});
        const std::pair<const char*, std::function<void(nvme_admin_cmd&)>> fields[] = {
            {"flags", [](nvme_admin_cmd& c) { c.flags = 1; }},
            {"rsvd1", [](nvme_admin_cmd& c) { c.rsvd1 = 1; }},
            {"cdw2", [](nvme_admin_cmd& c) { c.cdw2 = 1; }},
            {"cdw3", [](nvme_admin_cmd& c) { c.cdw3 = 1; }},
            {"metadata", [](nvme_admin_cmd& c) { c.metadata = 0x1000; }},
            {"metadata_len", [](nvme_admin_cmd& c) { c.metadata_len = 512; }},
            {"no buffer", [](nvme_admin_cmd& c) { c.addr = 0; }},
            {"cdw10 bits 15:8", [](nvme_admin_cmd& c) { c.cdw10 |= 0x100; }},  // retain async event, CNTID
            {"cdw10 bits 31:16", [](nvme_admin_cmd& c) { c.cdw10 ^= 0x10000; }},  // NUMDL, or CNTID
            {"cdw11", [](nvme_admin_cmd& c) { c.cdw11 = 1; }},  // NUMDU, or CSI
            {"cdw12", [](nvme_admin_cmd& c) { c.cdw12 = 512; }},  // log page offset
            {"cdw13", [](nvme_admin_cmd& c) { c.cdw13 = 1; }},
            {"cdw14", [](nvme_admin_cmd& c) { c.cdw14 = 1; }},
            {"cdw15", [](nvme_admin_cmd& c) { c.cdw15 = 1; }},
        };
        for (const auto& [field, apply] : fields) changes.push_back({name + field, op, apply});
    }
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        CountingSystem system;
        nvme_admin_cmd command = nvme::BuildAdminCommand(change.op, buffer, 5000);
        change.apply(command);
        int error = 0;
        EXPECT_FALSE(nvme::AdminAllowed(command));
        EXPECT_EQ(nvme::SubmitAdmin(system, 3, command, error), nvme::AdminResult::Refused);
        EXPECT_TRUE(system.seen.empty());
        EXPECT_EQ(system.sgIos, 0);
    }
}

TEST(NvmeAdmin, OnlyAZeroResultIsSuccess) {
    const struct {
        int rc;
        nvme::AdminResult result;
        int error;
    } cases[] = {
        {0, nvme::AdminResult::Success, 0},
        {0x0002, nvme::AdminResult::Failure, 0},  // Invalid Field in Command
        {0x4109, nvme::AdminResult::Failure, 0},  // Invalid Log Page, with Do Not Retry
        {-EACCES, nvme::AdminResult::Failure, EACCES},
        {-ENOTTY, nvme::AdminResult::Failure, ENOTTY},
        {-EIO, nvme::AdminResult::Failure, EIO},
    };
    std::array<BYTE, 512> buffer{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rc);
        CountingSystem system;
        system.rc = c.rc;
        auto command = nvme::BuildAdminCommand(AdminOp::GetHealthLog, buffer, 5000);
        int error = -1;
        EXPECT_EQ(nvme::SubmitAdmin(system, 3, command, error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(system.seen.size(), 1u);
    }
}

}  // namespace
