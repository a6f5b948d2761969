// Runs inside the test VM: drives the Linux driver on the emulated SATA disk
// (drive 0, /dev/sda) through a device error of the real kernel, and prints
// the sense data the kernel returns in the cases the driver must judge.
// Prints one "key value" line per finding; run_vm_test.py checks them.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "device/device.h"
#include "device/linux/linux_driver.h"
#include "device/linux/sat.h"

using namespace device;

namespace {

SENDCMDINPARAMS Request(BYTE features, BYTE cylLow, BYTE cylHigh, BYTE command) {
    SENDCMDINPARAMS r{};
    r.cBufferSize = command == ATA_IDENTIFY_DEVICE ? 0 : 512;
    r.irDriveRegs = {features, 1, 1, cylLow, cylHigh, 0xA0, command, 0};
    return r;
}

int Ask(HANDLE h, DWORD code, SENDCMDINPARAMS request) {
    std::array<BYTE, kDataAnswerSize> answer{};
    DWORD returned = 0;
    return DeviceIoControl(h, code, &request, kRequestSize, answer.data(),
                           code == SMART_RCV_DRIVE_DATA ? kDataAnswerSize : kEnableAnswerSize, &returned, nullptr);
}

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

}  // namespace

int main() {
    ScopedDriver installed(MakeDefaultDriver());
    const HANDLE h = CreateFileW(u"\\\\.\\PhysicalDrive0", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    std::printf("open %d\n", h != INVALID_HANDLE_VALUE);
    const auto readData = Request(SMART_READ_DATA, SMART_CYL_LOW, SMART_CYL_HIGH, ATA_SMART);
    std::printf("identify %d\n", Ask(h, SMART_RCV_DRIVE_DATA, Request(0, 0, 0, ATA_IDENTIFY_DEVICE)));
    std::printf("read_data %d\n", Ask(h, SMART_RCV_DRIVE_DATA, readData));

    const int fd = open("/dev/sda", O_RDWR | O_NONBLOCK | O_CLOEXEC);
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

    // The virtio disk (drive 2) opens, but SG_IO on it fails (ENOTTY).
    const HANDLE v = CreateFileW(u"\\\\.\\PhysicalDrive2", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    std::printf("virtio_open %d\n", v != INVALID_HANDLE_VALUE);
    std::printf("virtio_identify %d\n", Ask(v, SMART_RCV_DRIVE_DATA, Request(0, 0, 0, ATA_IDENTIFY_DEVICE)));
    CloseHandle(v);
    return 0;
}
