// The SMART command layer: opens a drive's device and builds every SMART
// pass-through request byte for byte. Never interprets an answer, never
// closes a handle.
#pragma once

#include <array>
#include <span>
#include <string>

#include "device/device.h"

namespace smart {

using device::BYTE;
using device::DWORD;
using device::HANDLE;

using DataAnswer = std::array<BYTE, device::kDataAnswerSize>;  // 16-byte head + 512-byte sector

// Positions in a data answer and in the IDENTIFY sector (ATA/ACS IDENTIFY DEVICE).
inline constexpr std::size_t kSectorOffset = device::kAnswerHeadSize;  // sector starts at answer byte 16
inline constexpr std::size_t kModelOffset = 54;                        // words 27-46
inline constexpr std::size_t kModelLength = 40;
inline constexpr std::size_t kAnswerModelOffset = kSectorOffset + kModelOffset;  // answer bytes 70-109

// Picks the device by platform family (asked anew every time) and opens it.
HANDLE OpenDriveHandle(BYTE driveNumber);
// "\\.\PhysicalDriveN", read-write, shared, existing only (NT family).
HANDLE OpenPhysicalDrive(BYTE driveNumber);
// "\\.\SMARTVSD" (any other platform family).
HANDLE OpenSmartVsd();

bool SmartGetVersion(HANDLE handle, device::GETVERSIONINPARAMS& answer);
bool EnableSmart(HANDLE handle, BYTE driveNumber);
bool IdentifyDrive(HANDLE handle, BYTE driveNumber, DataAnswer& answer);
bool ReadSmartAttributes(HANDLE handle, BYTE driveNumber, DataAnswer& answer, DWORD& bytesReturned);
bool ReadSmartThresholds(HANDLE handle, BYTE driveNumber, DataAnswer& answer, DWORD& bytesReturned);

// Swaps the byte pairs of the 40-byte model field in place (ATA strings hold
// their first character in each word's high byte), cuts it at byte 39 and
// converts it up to the first 0 byte. Not trimmed.
std::u16string SwapIdentifyString(std::span<BYTE, kModelLength> field);

}  // namespace smart
