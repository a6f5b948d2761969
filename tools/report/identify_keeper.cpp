/*
 * Passes device calls on to an inner driver and copies each successful IDENTIFY DEVICE answer as
 * it goes by; a later one replaces an earlier one not yet taken. The serial number is then decoded
 * from that copy.
 */
#include "identify_keeper.h"

#include <cstring>

#include "smart/drive_report.h"

namespace report {
namespace {

constexpr std::size_t kSerialOffset = 20;  // words 10-19
constexpr std::size_t kSerialLength = 20;

}  // namespace

device::BOOL IdentifyKeeper::control(device::HANDLE handle, device::DWORD code, const void* in, device::DWORD inSize,
                                     void* out, device::DWORD outSize, device::DWORD* returned) {
    const device::BOOL ok = inner_->control(handle, code, in, inSize, out, outSize, returned);
    // Only an answer of full size is kept, since the copy below reads the sector that follows the
    // answer's head.
    if (ok && code == device::SMART_RCV_DRIVE_DATA && in && inSize >= device::kRequestSize && out &&
        outSize >= device::kDataAnswerSize) {
        device::SENDCMDINPARAMS request;
        std::memcpy(&request, in, sizeof request);
        if (request.irDriveRegs.bCommandReg == device::ATA_IDENTIFY_DEVICE) {
            IdentifySector sector;
            std::memcpy(sector.data(), static_cast<const device::BYTE*>(out) + device::kAnswerHeadSize, sector.size());
            identify_ = sector;
        }
    }
    return ok;
}

std::u16string SerialFromIdentify(const IdentifySector& sector) {
    std::u16string text;
    for (std::size_t i = 0; i < kSerialLength; i += 2) {
        // The odd byte of each word comes first: bytes 20 and 21 holding "BA" read as "AB". A zero
        // byte ends the text early.
        for (const device::BYTE b : {sector[kSerialOffset + i + 1], sector[kSerialOffset + i]}) {
            if (b == 0) return smart::CleanIdentifyText(text);
            text.push_back(static_cast<char16_t>(b));
        }
    }
    return smart::CleanIdentifyText(text);
}

}  // namespace report
