// SPDX-License-Identifier: MIT
// The helper's own confinement: standard descriptors, capabilities, seccomp.
#include "hardening.h"

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <linux/securebits.h>
#include <scsi/sg.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "device/linux/nvme_admin.h"

namespace helper {
namespace {

std::string Failed(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Neither an exec as uid 0 nor an ambient capability can raise the sets
// again, and the kernel keeps clearing them on a change of user id; all
// three rules are locked.
constexpr unsigned kLockedSecurebits = SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP_LOCKED |
                                       SECBIT_KEEP_CAPS_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE |
                                       SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED;

struct CapsDeleter {
    void operator()(cap_t caps) const { cap_free(caps); }
};
using Caps = std::unique_ptr<std::remove_pointer_t<cap_t>, CapsDeleter>;

struct FilterDeleter {
    void operator()(void* ctx) const { seccomp_release(ctx); }
};
using Filter = std::unique_ptr<void, FilterDeleter>;

// One allowed call, with at most one condition on its arguments.
struct Allowed {
    int call;
    std::optional<scmp_arg_cmp> condition = std::nullopt;
};

constexpr scmp_arg_cmp Argument(unsigned index, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0) {
    return scmp_arg_cmp{index, op, a, b};
}

// An ioctl request number is an unsigned int in the kernel; only its low
// 32 bits are compared, whatever a caller leaves in the rest of the register.
constexpr scmp_datum_t kRequestMask = 0xFFFFFFFFu;
// Flags that would let openat write, create or truncate: none may be set.
constexpr scmp_datum_t kWritingOpenFlags =
    O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);

}  // namespace

bool OpenStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open by now, so this one is the lowest free.
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened == fd) continue;
        if (opened >= 0) ::close(opened);
        return false;
    }
    return true;
}

std::vector<cap_value_t> NeededCapabilities(const std::vector<device::WholeDisk>& disks) {
    std::vector<cap_value_t> needed{CAP_SYS_RAWIO};
    const bool nvme = std::any_of(disks.begin(), disks.end(),
                                  [](const device::WholeDisk& d) { return device::nvme::IsNamespaceName(d.name); });
    if (nvme) needed.push_back(CAP_SYS_ADMIN);
    return needed;
}

std::string KeepOnlyCapabilities(const std::vector<cap_value_t>& keep) {
    const auto kept = [&](cap_value_t cap) { return std::find(keep.begin(), keep.end(), cap) != keep.end(); };
    // The bounding set and the securebits first: both need CAP_SETPCAP,
    // which goes with the rest below.
    for (cap_value_t cap = 0; cap < static_cast<cap_value_t>(cap_max_bits()); ++cap) {
        if (kept(cap) || cap_get_bound(cap) != 1) continue;
        if (cap_drop_bound(cap) != 0) return Failed("cannot drop a capability from the bounding set", errno);
    }
    if (cap_set_secbits(kLockedSecurebits) != 0) return Failed("cannot lock the securebits", errno);
    if (cap_reset_ambient() != 0) return Failed("cannot empty the ambient capabilities", errno);

    const Caps wanted(cap_init());
    if (!wanted) return Failed("cannot build the capability sets", errno);
    if (!keep.empty() &&
        (cap_set_flag(wanted.get(), CAP_PERMITTED, static_cast<int>(keep.size()), keep.data(), CAP_SET) != 0 ||
         cap_set_flag(wanted.get(), CAP_EFFECTIVE, static_cast<int>(keep.size()), keep.data(), CAP_SET) != 0))
        return Failed("cannot build the capability sets", errno);
    if (cap_set_proc(wanted.get()) != 0) return Failed("cannot set the capabilities", errno);

    // What the kernel now holds, read back.
    const Caps now(cap_get_proc());
    if (!now || cap_compare(now.get(), wanted.get()) != 0) return "the capability sets did not take";
    for (cap_value_t cap = 0; cap < static_cast<cap_value_t>(cap_max_bits()); ++cap) {
        if (!kept(cap) && cap_get_bound(cap) != 0) return "the bounding set did not take";
    }
    return {};
}

std::string InstallSyscallFilter() {
    const Filter filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
    if (!filter) return "cannot build the system-call filter";
    if (seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1) != 0 ||
        seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_NNP, 1) != 0)
        return "cannot build the system-call filter";

    const Allowed allowed[] = {
        // The serving loop: frames over the descriptors it was given.
        {SCMP_SYS(read)},
        {SCMP_SYS(write)},
        {SCMP_SYS(writev)},  // how the C library writes a fatal message
        {SCMP_SYS(sendto), Argument(4, SCMP_CMP_EQ, 0)},  // to the connected peer only
        {SCMP_SYS(poll)},
        {SCMP_SYS(ppoll)},
        // The Linux driver: /sys/block and the disk nodes, read-only.
        {SCMP_SYS(openat), Argument(2, SCMP_CMP_MASKED_EQ, kWritingOpenFlags, 0)},
        {SCMP_SYS(close)},
        {SCMP_SYS(fstat)},
        {SCMP_SYS(newfstatat)},
        {SCMP_SYS(statx)},
        {SCMP_SYS(getdents64)},
        {SCMP_SYS(lseek)},
        // fdopendir checks the descriptor's mode and marks it close-on-exec.
        {SCMP_SYS(fcntl), Argument(1, SCMP_CMP_EQ, F_GETFL)},
        {SCMP_SYS(fcntl), Argument(1, SCMP_CMP_EQ, F_SETFD)},
        {SCMP_SYS(ioctl), Argument(1, SCMP_CMP_MASKED_EQ, kRequestMask, SG_IO)},
        {SCMP_SYS(ioctl), Argument(1, SCMP_CMP_MASKED_EQ, kRequestMask, NVME_IOCTL_ADMIN_CMD)},
        // The C and C++ runtimes.
        {SCMP_SYS(brk)},
        {SCMP_SYS(mmap), Argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)},  // memory, never code
        {SCMP_SYS(munmap)},
        {SCMP_SYS(mremap)},
        {SCMP_SYS(madvise)},
        {SCMP_SYS(futex)},
        {SCMP_SYS(rt_sigprocmask)},
        {SCMP_SYS(rt_sigreturn)},
        {SCMP_SYS(restart_syscall)},
        {SCMP_SYS(clock_gettime)},
        {SCMP_SYS(getrandom)},
        {SCMP_SYS(exit)},
        {SCMP_SYS(exit_group)},
    };
    for (const Allowed& a : allowed) {
        const int added = a.condition ? seccomp_rule_add_array(filter.get(), SCMP_ACT_ALLOW, a.call, 1, &*a.condition)
                                      : seccomp_rule_add_array(filter.get(), SCMP_ACT_ALLOW, a.call, 0, nullptr);
        if (added != 0) return Failed("cannot build the system-call filter", -added);
    }
    const int loaded = seccomp_load(filter.get());
    if (loaded != 0) return Failed("cannot install the system-call filter", -loaded);
    return {};
}

}  // namespace helper
