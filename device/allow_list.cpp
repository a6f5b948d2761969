// The allow-list: pure functions of the request bytes.
#include "device/allow_list.h"

#include <cstring>

namespace device {
namespace {

// The program's own request of `row` for the drive whose number and device
// bit the request names.
SENDCMDINPARAMS ProgramRequest(const SmartRequestRow& row, BYTE driveNumber, BYTE deviceBit) {
    SENDCMDINPARAMS r;
    std::memset(&r, 0, sizeof r);
    r.cBufferSize = row.bufferSize;
    r.irDriveRegs = row.registers;
    r.irDriveRegs.bDriveHeadReg = static_cast<BYTE>(row.registers.bDriveHeadReg | deviceBit);
    r.bDriveNumber = row.carriesDriveNumber ? driveNumber : 0;
    return r;
}

const SmartRequestRow* MatchSmartRequest(DWORD code, const void* in, DWORD inSize) {
    if (in == nullptr || inSize != kRequestSize) return nullptr;
    SENDCMDINPARAMS request;
    std::memcpy(&request, in, sizeof request);
    for (const SmartRequestRow& row : kSmartRequests) {
        if (code != row.code) continue;
        // A request without a drive number names its device only in the
        // drive/head register; the others derive it from their drive number.
        const BYTE deviceBit = row.carriesDriveNumber
                                   ? static_cast<BYTE>((request.bDriveNumber & 1) ? kDeviceBit : 0)
                                   : static_cast<BYTE>(request.irDriveRegs.bDriveHeadReg & kDeviceBit);
        const SENDCMDINPARAMS expected = ProgramRequest(row, request.bDriveNumber, deviceBit);
        if (std::memcmp(&request, &expected, sizeof request) == 0) return &row;
    }
    return nullptr;
}

}  // namespace

const SmartRequestRow* RowOf(AtaOp op) {
    for (const SmartRequestRow& row : kSmartRequests)
        if (row.op == op) return &row;
    return nullptr;
}

bool IsDataIn(AtaOp op) {
    const SmartRequestRow* row = RowOf(op);
    return row != nullptr && row->dataIn;
}

std::size_t AnswerSizeOf(AtaOp op) {
    const SmartRequestRow* row = RowOf(op);
    return row != nullptr ? row->answerSize : kAnswerHeadSize;
}

IDEREGS FixedRegisters(AtaOp op) {
    if (op == AtaOp::CheckPowerMode) return {0, 0, 0, 0, 0, 0, kAtaCheckPowerMode, 0};
    const SmartRequestRow* row = RowOf(op);
    if (row == nullptr) return {};
    IDEREGS regs = row->registers;
    regs.bDriveHeadReg = static_cast<BYTE>(regs.bDriveHeadReg & ~kDeviceBit);
    return regs;
}

std::optional<Plan> PlanRequest(DWORD code, const void* in, DWORD inSize, DWORD outSize) {
    const SmartRequestRow* row = MatchSmartRequest(code, in, inSize);
    if (row == nullptr || outSize < row->answerSize) return std::nullopt;
    return Plan{row->op};
}

}  // namespace device
