// The pure half of the Linux driver: which SMART requests may reach a disk,
// the SCSI/ATA Translation (SAT) ATA PASS-THROUGH CDBs that carry them, and
// the reading of what the kernel hands back (SCSI status, sense data).
// Nothing here touches a file descriptor.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "device/win_types.h"

namespace device::sat {

// The only four ATA operations this program ever sends to a disk.
enum class AtaOp { Identify, ReadData, ReadThresholds, Enable };

// Data-in of one 512-byte sector (PIO), or no data at all. Nothing is ever
// written to a disk, so there is no data-out.
enum class Transfer { None, In };

Transfer TransferOf(AtaOp op);

// An accepted request: the operation and the task-file registers to send.
struct Plan {
    AtaOp op;
    IDEREGS regs;
};

// The allow-list. A SMART_SEND_DRIVE_COMMAND or SMART_RCV_DRIVE_DATA request
// is accepted only when all of this holds: the request block is exactly 33
// bytes; it is IDENTIFY DEVICE (EC), or SMART (B0) with the signature 4F/C2 in
// the cylinder registers and the sub-command D0, D1 or D8; data-in commands
// come with the receive code and ENABLE with the send code; the answer buffer
// holds the whole answer (528 bytes for data-in, the 16-byte head for ENABLE).
// Anything else gives nullopt and must not reach the disk.
std::optional<Plan> PlanRequest(DWORD code, const void* in, DWORD inSize, DWORD outSize);

// Bytes of the answer that a plan fills.
std::size_t AnswerSizeOf(AtaOp op);

// SAT protocol field values (ATA PASS-THROUGH byte 1, bits 4-1).
inline constexpr BYTE kProtocolNonData = 3;
inline constexpr BYTE kProtocolPioDataIn = 4;

inline constexpr BYTE kOpPassThrough16 = 0x85;
inline constexpr BYTE kOpPassThrough12 = 0xA1;

using Cdb16 = std::array<BYTE, 16>;
using Cdb12 = std::array<BYTE, 12>;

// ATA PASS-THROUGH (16) / (12) for the 28-bit command in `regs`.
// Data-in: PIO data-in, length in the sector-count field counted in 512-byte
// blocks, no CK_COND (under libata/AHCI a CK_COND on a data-in command comes
// back as CHECK CONDITION with ABORTED COMMAND even though the data arrived).
// Non-data: CK_COND set, so that the device's status comes back in the sense
// data and an ATA error shows even through a bridge that would report GOOD.
// The drive/head register goes out with its device bit (4) cleared: a Linux
// disk node is one device, and a bridge would take the bit for a second one.
Cdb16 BuildPassThrough16(const IDEREGS& regs, Transfer transfer);
Cdb12 BuildPassThrough12(const IDEREGS& regs, Transfer transfer);

// SCSI sense data, either format (SPC fixed 70h/71h, descriptor 72h/73h).
struct Sense {
    BYTE key = 0;
    BYTE asc = 0;
    BYTE ascq = 0;
    // The ATA status and error registers, when the sense carries them: an ATA
    // Status Return descriptor (09h) in descriptor format, or the SAT layout of
    // the fixed format's information field (ASC/ASCQ 00h/1Dh).
    std::optional<BYTE> ataStatus;
    std::optional<BYTE> ataError;
};

// nullopt for a buffer that holds no recognisable sense data.
std::optional<Sense> ParseSense(std::span<const BYTE> bytes);

inline constexpr BYTE kSenseNoSense = 0x0;
inline constexpr BYTE kSenseRecoveredError = 0x1;
inline constexpr BYTE kSenseIllegalRequest = 0x5;
inline constexpr BYTE kSenseAbortedCommand = 0xB;
inline constexpr BYTE kAscInvalidOpcode = 0x20;
inline constexpr BYTE kAscInvalidFieldInCdb = 0x24;

inline constexpr BYTE kScsiGood = 0x00;
inline constexpr BYTE kScsiCheckCondition = 0x02;

inline constexpr BYTE kAtaStatusErr = 0x01;  // ERR
inline constexpr BYTE kAtaStatusDf = 0x20;   // device fault

// What one SG_IO call came back with.
struct Completion {
    int ioctlError = 0;      // errno of a failed ioctl, else 0
    BYTE status = 0;         // SCSI status byte
    unsigned hostStatus = 0;
    unsigned driverStatus = 0;
    int resid = 0;           // bytes of the data-in transfer that did not arrive
    std::span<const BYTE> sense;  // the sense bytes the kernel wrote
};

enum class Verdict {
    Success,
    Failure,
    // The device refused the 16-byte CDB (ILLEGAL REQUEST, invalid operation
    // code or invalid field in CDB): try the 12-byte one.
    TryTwelve,
};

// Success comes only from the transport and the status, never from the data:
// an aborted read may leave zeros, or the previous command's sector with a
// valid checksum, in the buffer.
Verdict Judge(const Completion& completion, Transfer transfer);

}  // namespace device::sat
