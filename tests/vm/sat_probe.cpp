// SPDX-License-Identifier: MIT
// Runs inside the test VM. Prints one "key value" line per finding;
// run_vm_test.py checks them.
//   sat-probe               the Linux driver on the first emulated SATA disk
//                           (/dev/sda): the flags it opens the node with, the
//                           commands each whole query sends (CHECK POWER MODE
//                           before a later one), a real device error and the
//                           sense data the kernel returns; SG_IO on the virtio disk
//   sat-probe helper PATH   a therminel-helper started as the window starts it:
//                           its rights (/proc/PID/status) and the flags of the
//                           disk node it holds open while a handle is open
//   sat-probe time N -- CMD... -- CMD...
//                           runs the commands by turns, N times each, and prints
//                           each one's median wall time in microseconds
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/linux/disks.h"
#include "device/linux/linux_driver.h"
#include "device/linux/sat.h"
#include "device/remote/helper_process.h"
#include "smart/drive_report.h"

using namespace device;

namespace {

namespace fs = std::filesystem;

// A request as the program's own command layer makes it (drive number 0 in
// the block, device bit 0): the allow-list takes no other.
SENDCMDINPARAMS Request(BYTE features, BYTE cylLow, BYTE cylHigh, BYTE command) {
    SENDCMDINPARAMS r{};
    r.cBufferSize = command == ATA_SMART && features != SMART_ENABLE_OPERATIONS ? 512 : 0;
    r.irDriveRegs = {features, 1, 1, cylLow, cylHigh, 0xA0, command, 0};
    return r;
}

int Ask(HANDLE h, DWORD code, SENDCMDINPARAMS request) {
    std::array<BYTE, kDataAnswerSize> answer{};
    DWORD returned = 0;
    return DeviceIoControl(h, code, &request, kRequestSize, answer.data(),
                           code == SMART_RCV_DRIVE_DATA ? kDataAnswerSize : kEnableAnswerSize, &returned, nullptr);
}

std::u16string DrivePath(int number) {
    std::u16string path = u"\\\\.\\PhysicalDrive";
    for (char c : std::to_string(number)) path.push_back(static_cast<char16_t>(c));
    return path;
}

HANDLE OpenDrive(int number) {
    return CreateFileW(DrivePath(number).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The drive number of a kernel disk name, by the driver's own walk.
int DriveNumber(const std::string& name) {
    const auto disks = ListWholeDisks("/sys/block", "/dev");
    for (std::size_t i = 0; i < disks.size(); ++i)
        if (disks[i].name == name) return static_cast<int>(i);
    return -1;
}

// The open flags (octal, from /proc/PID/fdinfo) of every descriptor of
// process `pid` that refers to `node`, space-separated; "none" when it holds none.
std::string OpenFlags(const std::string& pid, const fs::path& node) {
    std::string found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + pid + "/fd", error)) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError) != node) continue;
        std::ifstream info("/proc/" + pid + "/fdinfo/" + entry.path().filename().string());
        std::string line;
        while (std::getline(info, line))
            if (line.rfind("flags:", 0) == 0) {
                std::istringstream words(line.substr(6));
                std::string flags;
                words >> flags;
                found += (found.empty() ? "" : " ") + flags;
            }
    }
    return found.empty() ? "none" : found;
}

// Stands in for the real system calls only to note each ATA command that
// goes through SG_IO (and CHECK POWER MODE's answer); every call still
// reaches the kernel.
class NotingSystem : public SgIoSystem {
public:
    int sgIo(int fd, sg_io_hdr_t& hdr) override {
        const int result = SgIoSystem::sgIo(fd, hdr);
        const BYTE* cdb = hdr.cmdp;
        const bool sixteen = hdr.cmd_len == 16 && cdb[0] == sat::kOpPassThrough16;
        const bool twelve = hdr.cmd_len == 12 && cdb[0] == sat::kOpPassThrough12;
        if (!sixteen && !twelve) {
            commands_.push_back("other");
            return result;
        }
        const BYTE command = cdb[sixteen ? 14 : 9];
        const BYTE features = cdb[sixteen ? 4 : 3];
        char name[8];
        std::snprintf(name, sizeof name, command == ATA_SMART ? "%02x%02x" : "%02x", command, features);
        commands_.push_back(name);
        if (command == 0xE5) powerMode_ = CountReturned(hdr);
        return result;
    }

    // The commands since the last call, comma-separated.
    std::string take() {
        std::string joined;
        for (const auto& c : commands_) joined += (joined.empty() ? "" : ",") + c;
        commands_.clear();
        return joined.empty() ? "none" : joined;
    }
    std::optional<int> powerMode() const { return powerMode_; }

private:
    // COUNT (7:0) of the ATA Status Return descriptor (SAT, descriptor 09h) in
    // descriptor-format sense data: CHECK POWER MODE's answer.
    static std::optional<int> CountReturned(const sg_io_hdr_t& hdr) {
        const BYTE* sense = hdr.sbp;
        const int length = hdr.sb_len_wr;
        if (length < 8 || (sense[0] & 0x7F) != 0x72) return std::nullopt;
        for (int at = 8; at + 1 < length; at += 2 + sense[at + 1])
            if (sense[at] == 0x09 && at + 13 < length) return sense[at + 5];
        return std::nullopt;
    }

    std::vector<std::string> commands_;
    std::optional<int> powerMode_;
};

// One raw SG_IO, outside the driver's allow-list where needed; prints the
// SCSI status and the sense bytes as the kernel wrote them.
void Raw(int fd, const char* name, const IDEREGS& regs, sat::Transfer transfer, bool ckCond) {
    auto cdb = sat::BuildPassThrough16(regs, transfer);
    if (ckCond) cdb[2] |= 0x20;
    std::array<BYTE, 512> data{};
    std::array<BYTE, 32> sense{};
    sg_io_hdr_t hdr{};
    hdr.interface_id = 'S';
    hdr.cmd_len = 16;
    hdr.cmdp = cdb.data();
    hdr.mx_sb_len = sense.size();
    hdr.sbp = sense.data();
    hdr.timeout = 20000;
    hdr.dxfer_direction = transfer == sat::Transfer::In ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    if (transfer == sat::Transfer::In) {
        hdr.dxfer_len = data.size();
        hdr.dxferp = data.data();
    }
    const int rc = ioctl(fd, SG_IO, &hdr);
    std::printf("raw_%s rc=%d status=%02x host=%u driver=%u resid=%d sense=", name, rc, hdr.status,
                hdr.host_status, hdr.driver_status, hdr.resid);
    for (int i = 0; i < hdr.sb_len_wr; ++i) std::printf("%02x", sense[i]);
    std::printf("\n");
}

// Whole queries of drive `number` through a driver with the never-wake rule
// on, noting the commands each sends.
void PowerModeQueries(int number) {
    auto noting = std::make_shared<NotingSystem>();
    LinuxDriver::Options options;
    options.system = noting;
    options.spareSleepingDisks = true;
    ScopedDriver installed(std::make_shared<LinuxDriver>(options));
    for (int query = 1; query <= 3; ++query) {
        std::u16string report;
        smart::TMyinfo info;
        const bool read = smart::ReadDriveReport(static_cast<std::uint8_t>(number), report, info);
        std::printf("query%d %d %s\n", query, read, noting->take().c_str());
    }
    if (noting->powerMode()) std::printf("power_mode %02x\n", *noting->powerMode());
}

int Probe() {
    const int sda = DriveNumber("sda");
    const int vda = DriveNumber("vda");
    std::printf("sda_drive %d\n", sda);
    PowerModeQueries(sda);

    ScopedDriver installed(MakeDefaultDriver());
    const HANDLE h = OpenDrive(sda);
    std::printf("open %d\n", h != INVALID_HANDLE_VALUE);
    std::printf("open_flags %s\n", OpenFlags("self", "/dev/sda").c_str());
    const auto readData = Request(SMART_READ_DATA, SMART_CYL_LOW, SMART_CYL_HIGH, ATA_SMART);
    std::printf("identify %d\n", Ask(h, SMART_RCV_DRIVE_DATA, Request(0, 0, 0, ATA_IDENTIFY_DEVICE)));
    std::printf("read_data %d\n", Ask(h, SMART_RCV_DRIVE_DATA, readData));

    const int fd = open("/dev/sda", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // SMART DISABLE OPERATIONS (D9): the emulated drive then aborts SMART READ DATA.
    Raw(fd, "smart_disable", {0xD9, 1, 1, SMART_CYL_LOW, SMART_CYL_HIGH, 0xA0, ATA_SMART, 0}, sat::Transfer::None, true);
    std::printf("read_data_while_disabled %d\n", Ask(h, SMART_RCV_DRIVE_DATA, readData));
    Raw(fd, "read_data_aborted", {SMART_READ_DATA, 1, 1, SMART_CYL_LOW, SMART_CYL_HIGH, 0xA0, ATA_SMART, 0},
        sat::Transfer::In, false);
    std::printf("enable %d\n",
                Ask(h, SMART_SEND_DRIVE_COMMAND, Request(SMART_ENABLE_OPERATIONS, SMART_CYL_LOW, SMART_CYL_HIGH, ATA_SMART)));
    std::printf("read_data_after_enable %d\n", Ask(h, SMART_RCV_DRIVE_DATA, readData));
    Raw(fd, "enable_ck_cond", {SMART_ENABLE_OPERATIONS, 1, 1, SMART_CYL_LOW, SMART_CYL_HIGH, 0xA0, ATA_SMART, 0},
        sat::Transfer::None, true);
    Raw(fd, "identify_ck_cond", {0, 1, 1, 0, 0, 0xA0, ATA_IDENTIFY_DEVICE, 0}, sat::Transfer::In, true);
    close(fd);
    CloseHandle(h);
    std::printf("open_flags_after_close %s\n", OpenFlags("self", "/dev/sda").c_str());

    // The virtio disk opens, but SG_IO on it fails (ENOTTY).
    const HANDLE v = OpenDrive(vda);
    std::printf("virtio_open %d\n", v != INVALID_HANDLE_VALUE);
    std::printf("virtio_identify %d\n", Ask(v, SMART_RCV_DRIVE_DATA, Request(0, 0, 0, ATA_IDENTIFY_DEVICE)));
    CloseHandle(v);
    return 0;
}

// The pid of our child process running `program`, or "".
std::string ChildRunning(const fs::path& program) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto end = line.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream rest(line.substr(end + 1));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        std::error_code linkError;
        if (parent == ::getpid() && fs::read_symlink(entry.path() / "exe", linkError) == program) return pid;
    }
    return "";
}

int Helper(const std::string& path) {
    HelperStart start = StartHelperProcess({path}, 60'000);
    std::printf("helper_started %d\n", start.outcome == HelperOutcome::Started);
    if (start.outcome != HelperOutcome::Started) return 1;
    const std::string pid = ChildRunning(path);
    std::printf("helper_found %d\n", !pid.empty());
    const int sda = DriveNumber("sda");
    {
        ScopedDriver installed(start.driver);
        const HANDLE h = OpenDrive(sda);
        std::printf("helper_identify %d\n", Ask(h, SMART_RCV_DRIVE_DATA, Request(0, 0, 0, ATA_IDENTIFY_DEVICE)));
        // The helper has served a frame: its start-up, rights and filter included, is done.
        if (!pid.empty()) {
            std::ifstream status("/proc/" + pid + "/status");
            std::string line;
            while (std::getline(status, line)) {
                const auto colon = line.find(':');
                const std::string key = line.substr(0, colon);
                if (key.rfind("Cap", 0) == 0 || key == "Seccomp" || key == "NoNewPrivs") {
                    std::istringstream value(line.substr(colon + 1));
                    std::string word;
                    value >> word;
                    std::printf("helper_%s %s\n", key.c_str(), word.c_str());
                }
            }
            std::printf("helper_open_flags %s\n", OpenFlags(pid, "/dev/sda").c_str());
        }
        CloseHandle(h);
        // Whole queries after the first: with the never-wake rule each starts
        // with CHECK POWER MODE, under the helper's system-call filter too.
        int read = 0;
        for (int query = 0; query < 3; ++query) {
            std::u16string report;
            smart::TMyinfo info;
            read += smart::ReadDriveReport(static_cast<std::uint8_t>(sda), report, info);
        }
        std::printf("helper_queries %d\n", read);
    }
    std::printf("helper_end %d\n", start.driver->disconnect(10'000));
    return 0;
}

long long NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000LL + t.tv_nsec / 1000;
}

// One run of `argv` with its output on /dev/null; its wall time, or -1.
long long TimeOnce(const std::vector<char*>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const long long begin = NowUs();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return NowUs() - begin;
}

int Time(int argc, char** argv) {
    const int runs = argc > 2 ? std::atoi(argv[2]) : 0;
    std::vector<std::vector<char*>> commands;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
        } else if (!commands.empty()) {
            commands.back().push_back(argv[i]);
        }
    }
    if (runs < 1 || commands.empty()) {
        std::fputs("usage: sat-probe time N -- CMD... [-- CMD...]\n", stderr);
        return 2;
    }
    std::vector<std::vector<long long>> times(commands.size());
    for (auto& c : commands) c.push_back(nullptr);
    for (int run = 0; run < runs; ++run)
        for (std::size_t c = 0; c < commands.size(); ++c) times[c].push_back(TimeOnce(commands[c]));
    for (std::size_t c = 0; c < commands.size(); ++c) {
        auto& t = times[c];
        std::sort(t.begin(), t.end());
        std::printf("time_%zu %lld\n", c, t.front() < 0 ? -1 : t[t.size() / 2]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "helper") == 0) return Helper(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "time") == 0) return Time(argc, argv);
    return Probe();
}
