// SPDX-License-Identifier: MIT
// The helper's confinement, each part in a child process of its own: the
// standard descriptors, the capability sets, and the system-call filter
// (whatever is outside it kills the child). Then the real therminel-helper,
// when the test runs as root: confined, and still serving a whole session.
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/nvme_ioctl.h>
#include <linux/securebits.h>
#include <poll.h>
#include <scsi/sg.h>
#include <spawn.h>
#include <sys/capability.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/remote/protocol.h"
#include "device/remote/remote_driver.h"
#include "device/remote/transport.h"
#include "hardening.h"
#include "smart/smart_commands.h"

// Tries each step of the helper's confinement in a forked child and judges it by how the child
// ends, because such a step can't be taken back in the process that took it. Inside a child,
// checks return distinct exit codes; the filter tests run two tables of calls, one that must come
// back and one that must die by SIGSYS. The last two tests start the real helper on a socket pair,
// once as root for a full session and once as a user without rights. Tests skip where root or an
// unsanitized build is needed.
extern char** environ;

namespace {

// A sanitizer's runtime makes system calls of its own in the process it
// watches (AddressSanitizer's interceptors call pipe2, for one), and the
// filter kills the process for them: a filtered process can't run in a
// sanitizer build, so the tests that install the filter skip there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// This check is nested because a compiler without __has_feature could not parse its call form,
// even behind a defined() in the same condition.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
// Shown as the reason for the skip in the tests that install the filter.
constexpr const char* kSanitizedReason =
    "a sanitizer build: the sanitizer's own system calls (pipe2) are outside the filter";

// How a child process ended.
struct End {
    // Tells how to read value: as a signal number when true, as an exit status when false.
    bool signalled = false;
    // The default of -1 is neither a status of 0 nor a signal, so a child that could not be
    // started or waited for fails the checks made on it.
    int value = -1;  // the exit status, or the signal
};

// Runs body in a forked copy of the test and gives its return value as the exit status. _exit
// skips the exit handlers and stream buffers copied from the parent, which would otherwise run or
// be written twice. Test macros that fail inside body are lost with the child, so bodies report by
// their number.
End RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return {};
    if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
    // Only the low 8 bits of a status survive, so a body has to return a number from 0 to 255.
    return {false, WEXITSTATUS(status)};
}

// Reads the Cap lines of a process's status file into name and bit mask. A mask of
// 0000000000020000 gives 0x20000, which is bit 17, CAP_SYS_RAWIO. If the file can't be read the
// map is empty, and looking a set up with [] then gives 0.
std::map<std::string, std::uint64_t> CapabilityLines(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::map<std::string, std::uint64_t> sets;
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("Cap")) continue;
        const auto colon = line.find(':');
        // The mask is hexadecimal without a prefix, so the base must be given; stoull skips the
        // tab before it.
        sets[line.substr(0, colon)] = std::stoull(line.substr(colon + 1), nullptr, 16);
    }
    return sets;
}

// Finds one decimal number in the status file, or nullopt if the key is not there.
std::optional<std::uint64_t> StatusNumber(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon is part of the match, so that Seccomp does not also match the line
        // Seccomp_filters.
        if (line.starts_with(key + ":")) return std::stoull(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

// Being root is not enough: a container may run as user 0 without CAP_SETPCAP, and then the
// bounding set and the securebits can't be changed.
bool CanChangeCapabilities() {
    const cap_t now = cap_get_proc();
    // Starts as cleared, so a query that fails counts as not having the right.
    cap_flag_value_t setpcap = CAP_CLEAR;
    cap_get_flag(now, CAP_SETPCAP, CAP_EFFECTIVE, &setpcap);
    cap_free(now);
    return ::geteuid() == 0 && setpcap == CAP_SET;
}

// Shifts a 64-bit one, as capability numbers go past 31 and an int would overflow.
constexpr std::uint64_t Bit(cap_value_t cap) { return std::uint64_t{1} << cap; }

// ---- standard descriptors ----------------------------------------------

bool IsDevNull(int fd) {
    // On Linux /dev/null is the character device with major number 1 and minor number 3. Comparing
    // the device number works whatever path it was opened by.
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == ::makedev(1, 3);
}

TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNullAndNoFileTakesTheirPlace) {
    // The empty set checks that descriptors which are all open are left as they are.
    const std::vector<std::vector<int>> closedSets = {{}, {2}, {0}, {1}, {0, 2}, {1, 2}, {0, 1, 2}};
    for (const auto& closed : closedSets) {
        SCOPED_TRACE(::testing::PrintToString(closed));
        // The tens of the exit code name the check and the last digit the descriptor: 31 means
        // that descriptor 1 was closed and did not become /dev/null, 42 that descriptor 2 was open
        // and got replaced.
        const End end = RunInChild([&] {
            // A pipe stands for the descriptors that stay open.
            int keep[2];
            if (::pipe(keep) != 0) return 10;
            struct stat before[3] {};
            for (int fd = 0; fd <= 2; ++fd) {
                // The read end goes on 0 and the write end on 1 and 2.
                if (::dup2(keep[fd == 0 ? 0 : 1], fd) < 0) return 11;
                ::fstat(fd, &before[fd]);
            }
            ::close(keep[0]);
            ::close(keep[1]);
            for (int fd : closed) ::close(fd);

            if (!helper::OpenStandardDescriptors()) return 12;
            for (int fd = 0; fd <= 2; ++fd) {
                // Descriptors closed on purpose must now be /dev/null; the others must still be
                // what they were.
                const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
                struct stat now {};
                if (::fstat(fd, &now) != 0) return 20 + fd;
                if (wasClosed && !IsDevNull(fd)) return 30 + fd;
                // Inode and device together identify the file, so a descriptor that was reopened
                // on something else shows here.
                if (!wasClosed && (now.st_ino != before[fd].st_ino || now.st_dev != before[fd].st_dev)) return 40 + fd;
            }
            // The next file opened (a disk, in the helper) lands above them.
            const int next = ::open("/dev/zero", O_RDONLY);
            // open gives the lowest free number. Had 2 been left closed, this file would become
            // descriptor 2 and anything printed as an error would be written into it.
            return next > STDERR_FILENO ? 0 : 50;
        });
        EXPECT_FALSE(end.signalled);
        EXPECT_EQ(end.value, 0);
    }
}

// ---- capabilities --------------------------------------------------------

TEST(Capabilities, NeededForTheDisksAtHand) {
    using Disks = std::vector<device::WholeDisk>;
    // CAP_SYS_RAWIO is expected even with no disk, and CAP_SYS_ADMIN is added once when an NVMe
    // disk is in the list.
    const struct {
        const char* what;
        Disks disks;
        std::vector<cap_value_t> expected;
    } cases[] = {
        {"no disk", {}, {CAP_SYS_RAWIO}},
        {"SATA and virtio disks", {{"sda", "/dev/sda"}, {"vda", "/dev/vda"}}, {CAP_SYS_RAWIO}},
        {"an NVMe disk among them", {{"sda", "/dev/sda"}, {"nvme0n1", "/dev/nvme0n1"}}, {CAP_SYS_RAWIO, CAP_SYS_ADMIN}},
        {"NVMe only", {{"nvme1n2", "/dev/nvme1n2"}}, {CAP_SYS_RAWIO, CAP_SYS_ADMIN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Vectors compare in order, so CAP_SYS_RAWIO has to come first.
        EXPECT_EQ(helper::NeededCapabilities(c.disks), c.expected);
    }
}

TEST(Capabilities, OnlyTheKeptOnesRemainInEverySetAndNoneComesBack) {
    if (!CanChangeCapabilities()) GTEST_SKIP() << "needs root with CAP_SETPCAP";
    const std::vector<std::vector<cap_value_t>> keeps = {{CAP_SYS_RAWIO}, {CAP_SYS_RAWIO, CAP_SYS_ADMIN}};
    for (const auto& keep : keeps) {
        std::uint64_t bits = 0;
        // For the second set this gives bits 17 and 21, 0x220000.
        for (cap_value_t cap : keep) bits |= Bit(cap);
        SCOPED_TRACE(bits);
        // A dropped capability can't be regained, so each set is tried in a child of its own and
        // the test process keeps its rights for the next.
        const End end = RunInChild([&] {
            // KeepOnlyCapabilities returns an empty text on success, and otherwise what went
            // wrong.
            if (!helper::KeepOnlyCapabilities(keep).empty()) return 10;
            auto sets = CapabilityLines(::getpid());
            // The masks must be equal, not just free of extra bits: a kept right that got lost
            // would leave the helper unable to reach its disks.
            if (sets["CapPrm"] != bits || sets["CapEff"] != bits || sets["CapBnd"] != bits) return 11;
            if (sets["CapInh"] != 0 || sets["CapAmb"] != 0) return 12;

            // No way back: not into the sets, not as ambient, not by the securebits.
            const cap_value_t others[] = {CAP_SETPCAP, CAP_DAC_OVERRIDE, CAP_CHOWN, CAP_SYS_PTRACE, CAP_SYS_MODULE};
            // None of these is in either of the kept sets, so each attempt to raise one has to
            // fail.
            for (cap_value_t other : others) {
                cap_t raise = cap_get_proc();
                // Set in permitted as well as effective, because the kernel refuses an effective
                // bit without its permitted one and the attempt would then fail for the wrong
                // reason.
                cap_set_flag(raise, CAP_PERMITTED, 1, &other, CAP_SET);
                cap_set_flag(raise, CAP_EFFECTIVE, 1, &other, CAP_SET);
                const int raised = cap_set_proc(raise);
                cap_free(raise);
                if (raised == 0) return 20;
                if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, other, 0, 0) == 0) return 21;
            }
            // Changing the securebits takes CAP_SETPCAP, which has been dropped by now.
            if (::prctl(PR_SET_SECUREBITS, 0, 0, 0, 0) == 0) return 22;
            // Nor by an exec as root, nor an ambient raise, ever (the locks).
            const int locked = SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE |
                               SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED | SECBIT_KEEP_CAPS_LOCKED |
                               SECBIT_NO_SETUID_FIXUP_LOCKED;
            // All the bits in locked must be set; further ones may be set as well.
            if ((::prctl(PR_GET_SECUREBITS, 0, 0, 0, 0) & locked) != locked) return 24;
            // And a dropped right is gone: a file cannot be given away.
            char name[] = "/tmp/therminel-caps-XXXXXX";
            const int fd = ::mkstemp(name);
            // The child is still user 0 and owns the file, but giving it to another user takes
            // CAP_CHOWN. The result is kept until the file is unlinked, so that no file stays
            // behind either way.
            const int chowned = ::fchown(fd, 12345, 12345);
            ::unlink(name);
            if (chowned == 0) return 23;
            return 0;
        });
        EXPECT_FALSE(end.signalled) << "signal " << end.value;
        EXPECT_EQ(end.value, 0);
    }
}

// ---- the system-call filter ---------------------------------------------

struct Call {
    const char* what;
    // Runs before the filter (what the helper had set up by then: its
    // socket, say) and gives the call to make under it, which returns the
    // child's exit status when it is let through.
    std::function<std::function<int()>()> prepare;
};

// A call that needs nothing set up first.
template <typename F>
std::function<std::function<int()>()> Plain(F call) {
    // The outer function runs before the filter and only hands over the call; nothing is executed
    // until the inner one runs under the filter.
    return [call] { return std::function<int()>(call); };
}

// Calls the helper makes: each is let through (whatever the kernel answers).
const Call kAllowed[] = {
    {"read and write on a pipe",
     [] {
         // Made before the filter, which covers only the use of the pipe. The inner function
         // copies the array, as p is gone once prepare has returned.
         int p[2] = {-1, -1};
         if (::pipe(p) != 0) ADD_FAILURE() << "no pipe";
         return std::function<int()>([=] {
             char c = 'x';
             return ::write(p[1], &c, 1) == 1 && ::read(p[0], &c, 1) == 1 ? 0 : 2;
         });
     }},
    {"send on a connected socket",
     [] {
         int s[2] = {-1, -1};
         if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s) != 0) ADD_FAILURE() << "no socket";
         // glibc makes send on x86-64 as a sendto without an address. The refused table has the
         // same system call with an address, so the filter has to look at its arguments.
         return std::function<int()>([=] { return ::send(s[0], "x", 1, MSG_NOSIGNAL) == 1 ? 0 : 2; });
     }},
    {"openat read-only, fstat, close", Plain([] {
         // O_NONBLOCK, O_CLOEXEC and O_NOCTTY must pass the flag check along with O_RDONLY.
         const int fd = ::open("/dev/null", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
         struct stat st {};
         return fd >= 0 && ::fstat(fd, &st) == 0 && ::close(fd) == 0 ? 0 : 2;
     })},
    {"a folder read", Plain([] {
         namespace fs = std::filesystem;
         // Opening and listing a folder uses other calls than reading a file does, so it has a row
         // of its own.
         return fs::exists("/proc/self/fd") && fs::directory_iterator("/proc/self/fd") != fs::directory_iterator() ? 0
                                                                                                                : 2;
     })},
    {"SG_IO on a descriptor that is no disk", Plain([] {
         const int fd = ::open("/dev/null", O_RDONLY);
         sg_io_hdr_t hdr{};
         // The null device does not know SG_IO, so -1 is the right answer; what counts is that the
         // kernel got to give it.
         return ::ioctl(fd, SG_IO, &hdr) == -1 ? 0 : 2;
     })},
    {"the NVMe admin pass-through, its number sign-extended", Plain([] {
         // The request number has its top bit set. As an int it is negative and widens to
         // 0xFFFFFFFFC0484E41, where an unsigned one stays 0xC0484E41; the filter must let this
         // form through too.
         const long request = static_cast<int>(NVME_IOCTL_ADMIN_CMD);
         // EBADF for descriptor -1 shows that the kernel itself answered the call.
         return ::syscall(SYS_ioctl, -1, request, nullptr) == -1 && errno == EBADF ? 0 : 2;
     })},
    {"large and small allocations", Plain([] {
         // 64 MiB is more than malloc takes from the heap, so it is mapped and later unmapped,
         // while the shrunken vector and the string are small allocations.
         std::vector<char> big(64 << 20, 1);
         big.resize(16);
         big.shrink_to_fit();
         return std::string(1000, 'x').size() == 1000 ? 0 : 2;
     })},
    {"poll", Plain([] { return ::poll(nullptr, 0, 0) == 0 ? 0 : 2; })},
};

// Calls outside the filter: each kills the child.
const Call kRefused[] = {
    {"openat for writing", Plain([] { return ::open("/dev/null", O_WRONLY); })},
    {"openat for reading and writing", Plain([] { return ::open("/dev/null", O_RDWR); })},
    {"openat creating a file", Plain([] { return ::open("/tmp/therminel-filter-test", O_RDONLY | O_CREAT, 0600); })},
    {"openat truncating", Plain([] { return ::open("/dev/null", O_RDONLY | O_TRUNC); })},
    {"openat appending", Plain([] { return ::open("/dev/null", O_RDONLY | O_APPEND); })},
    {"the old open call, read-only", Plain([] { return static_cast<int>(::syscall(SYS_open, "/dev/null", O_RDONLY)); })},
    {"ioctl with another request", Plain([] { return ::ioctl(0, TCGETS, nullptr); })},
    {"ioctl flushing a block device's buffers", Plain([] { return ::ioctl(0, BLKFLSBUF, 0); })},
    {"the NVMe I/O pass-through", Plain([] { return ::ioctl(0, NVME_IOCTL_IO_CMD, nullptr); })},
    {"SG_IO's number with other low bits", Plain([] { return ::ioctl(0, SG_IO + 1, nullptr); })},
    {"a request that only ends in SG_IO's number", Plain([] { return ::ioctl(0, 0x7fff0000 | SG_IO, nullptr); })},
    {"sendto another address", Plain([] {
         // The address must not matter: the child has to die before the kernel looks at it,
         // whether or not a socket is there.
         const sockaddr_un to{AF_UNIX, "/tmp/x"};
         return static_cast<int>(::sendto(1, "x", 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
     })},
    {"a new socket", Plain([] { return ::socket(AF_INET, SOCK_STREAM, 0); })},
    {"execve", Plain([] {
         char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
         return ::execve(argv[0], argv, environ);
     })},
    {"fork", Plain([] { return static_cast<int>(::syscall(SYS_fork)); })},
    {"a signal to another process", Plain([] { return ::kill(1, 0); })},
    {"an executable mapping", Plain([] {
         return ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED ? 1 : 0;
     })},
    {"memory made executable", Plain([] {
         // This mapping asks for no execute right; the call under test is the mprotect after it.
         void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         return ::mprotect(page, 4096, PROT_READ | PROT_EXEC);
     })},
    {"a change of descriptor flags", Plain([] { return ::fcntl(0, F_SETFL, O_APPEND); })},
    {"a duplicated descriptor", Plain([] { return ::dup(0); })},
    {"setuid", Plain([] { return ::setuid(0); })},
    {"unlink", Plain([] { return ::unlink("/tmp/therminel-filter-test"); })},
};

TEST(SyscallFilter, TheHelpersCallsPass) {
    if (kSanitized) GTEST_SKIP() << kSanitizedReason;
    for (const Call& c : kAllowed) {
        SCOPED_TRACE(c.what);
        const End end = RunInChild([&] {
            // prepare has to come before the filter, since it may make calls such as pipe that
            // would kill the child afterwards.
            const auto call = c.prepare();
            // 100 means that the filter could not be installed, apart from the 2 of a call that
            // came back with an unexpected answer.
            return helper::InstallSyscallFilter().empty() ? call() : 100;
        });
        EXPECT_FALSE(end.signalled) << "killed by signal " << end.value;
        EXPECT_EQ(end.value, 0);
    }
}

TEST(SyscallFilter, ACallOutsideItKillsTheProcess) {
    if (kSanitized) GTEST_SKIP() << kSanitizedReason;
    for (const Call& c : kRefused) {
        SCOPED_TRACE(c.what);
        const End end = RunInChild([&] {
            const auto call = c.prepare();
            // Without this check a filter that failed to install would look like one that let the
            // call through.
            if (!helper::InstallSyscallFilter().empty()) return 100;
            // The result does not matter: coming back at all is the failure, reported as 101.
            call();
            return 101;  // let through
        });
        EXPECT_TRUE(end.signalled) << "exit status " << end.value;
        // SIGSYS is the signal of a seccomp kill, so a child that crashed on its own does not
        // pass.
        EXPECT_EQ(end.value, SIGSYS);
    }
}

// ---- the real helper -----------------------------------------------------

struct RunningHelper {
    // Stays -1 when the helper did not start, which the test's first assertions catch.
    pid_t pid = -1;
    int socket = -1;
};

// therminel-helper with its standard input and output on a socket and its
// standard error closed, past its Hello.
RunningHelper StartRealHelper() {
    // Returns after the Hello has arrived, so callers find the confinement in place when they look
    // at the process.
    int ends[2];
    // Close-on-exec keeps the helper from inheriting both ends under their first numbers. If it
    // held a copy of ends[0], closing ours would never end its input. The copies made by dup2
    // below don't carry the flag and survive the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // Left closed so that the helper has to fill descriptor 2 itself; the session test then looks
    // at what it is.
    posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
    char* const argv[] = {const_cast<char*>(THERMINEL_HELPER), nullptr};
    RunningHelper helper;
    // posix_spawn returns the error number itself, with 0 for success.
    const int spawned = ::posix_spawn(&helper.pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return {};
    }
    helper.socket = ends[0];
    device::remote::Bytes body;
    // The body is parsed only if a whole frame came, and the type is read only if it parsed.
    const bool hello = device::remote::ReadFrame(helper.socket, body, 20'000) == device::remote::ReadStatus::Frame &&
                       device::remote::ParseAnswer(body) &&
                       device::remote::ParseAnswer(body)->type == device::remote::FrameType::Hello;
    // Recorded without stopping, so that the caller still gets the process and its socket.
    EXPECT_TRUE(hello) << "no Hello from " << THERMINEL_HELPER;
    return helper;
}

TEST(RealHelper, ConfinedItServesAWholeSessionAndEndsCleanly) {
    if (!CanChangeCapabilities()) GTEST_SKIP() << "the helper runs as root; this test too";
    if (kSanitized) GTEST_SKIP() << kSanitizedReason;
    const RunningHelper helper = StartRealHelper();
    ASSERT_GT(helper.pid, 0);
    ASSERT_GE(helper.socket, 0);

    // Past its Hello the helper holds its final rights and its filter.
    auto sets = CapabilityLines(helper.pid);
    // CAP_SYS_ADMIN is allowed but not demanded, because it depends on whether this machine has an
    // NVMe disk. CAP_SYS_RAWIO must always be there.
    const std::uint64_t allowed = Bit(CAP_SYS_RAWIO) | Bit(CAP_SYS_ADMIN);
    EXPECT_TRUE(sets["CapEff"] & Bit(CAP_SYS_RAWIO));
    for (const char* set : {"CapPrm", "CapEff", "CapBnd"}) EXPECT_EQ(sets[set] & ~allowed, 0u) << set;
    EXPECT_EQ(sets["CapInh"], 0u);
    EXPECT_EQ(sets["CapAmb"], 0u);
    EXPECT_EQ(StatusNumber(helper.pid, "Seccomp"), 2u) << "filter mode";
    EXPECT_EQ(StatusNumber(helper.pid, "NoNewPrivs"), 1u);
    // readlink writes no terminating zero, so the array starts zeroed and its last byte is held
    // back.
    char target[64] = {};
    const std::string fd2 = "/proc/" + std::to_string(helper.pid) + "/fd/2";
    ASSERT_GT(::readlink(fd2.c_str(), target, sizeof target - 1), 0) << "descriptor 2 is not open";
    EXPECT_STREQ(target, "/dev/null");

    {
        // Every drive number the window probes, whatever this machine's disks
        // answer, with the requests that only read (no ENABLE OPERATIONS on
        // the disks of whoever runs the tests).
        const auto remote = std::make_shared<device::RemoteDriver>(helper.socket);
        // While this is in scope the smart functions below go through the remote driver, and so
        // over the socket to the helper.
        device::ScopedDriver installed(remote);
        for (int n = 0; n < 20; ++n) {
            const auto number = static_cast<device::BYTE>(n);
            const device::HANDLE handle = smart::OpenDriveHandle(number);
            // Numbers without a disk behind them are expected and simply skipped.
            if (handle == device::INVALID_HANDLE_VALUE) continue;
            device::GETVERSIONINPARAMS version{};
            smart::DataAnswer answer{};
            device::DWORD returned = 0;
            // The answers are not checked, as they depend on the disks; a request that made the
            // helper leave its filter would end it and show in the check after the loop.
            smart::SmartGetVersion(handle, version);
            smart::IdentifyDrive(handle, number, answer);
            smart::ReadSmartAttributes(handle, number, answer, returned);
            smart::ReadSmartThresholds(handle, number, answer, returned);
            device::CloseHandle(handle);
        }
        EXPECT_TRUE(remote->connected()) << "the helper went away during the session";
    }  // the socket closes: the helper's input ends

    int status = 0;
    // The helper ends by itself once its input is closed, so no signal is sent. The scope above
    // must have ended first or this would wait for good.
    ASSERT_EQ(::waitpid(helper.pid, &status, 0), helper.pid);
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RealHelper, WithoutTheRightsToConfineItselfItServesNothing) {
    if (!CanChangeCapabilities()) GTEST_SKIP() << "needs root, to become a user without rights";
    int ends[2], errs[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_EQ(::pipe2(errs, O_CLOEXEC), 0);
    // A fork, not posix_spawn, because the user and groups have to change between the fork and the
    // exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        ::dup2(ends[1], STDIN_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(errs[1], STDERR_FILENO);
        // The user comes last: once the process is no longer root it may not change its groups.
        // The codes 120 and 121 can't be mistaken for the helper's own status of 1.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(120);
        char* const argv[] = {const_cast<char*>(THERMINEL_HELPER), nullptr};
        ::execve(argv[0], argv, environ);
        ::_exit(121);
    }
    ::close(ends[1]);
    ::close(errs[1]);
    device::remote::Bytes body;
    // The input ends without a single frame, which can be seen only because the parent has closed
    // its copy of ends[1].
    EXPECT_EQ(device::remote::ReadFrame(ends[0], body, 20'000), device::remote::ReadStatus::End)
        << "an unconfined helper said Hello";
    std::string err;
    char buffer[256];
    // Reads until the helper's end of the pipe is closed, and before the wait, so that a long
    // message can't fill the pipe and block the helper.
    for (ssize_t n; (n = ::read(errs[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(ends[0]);
    ::close(errs[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    // 1 is the helper's own refusal; 120 or 121 would mean that it never ran.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(err.starts_with("therminel-helper: cannot drop a capability")) << err;
}

}  // namespace
