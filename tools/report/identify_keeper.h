// A driver in front of another that keeps the IDENTIFY DEVICE sector of the
// latest query passing through it, so that the serial number comes from the
// same query as the report (no second IDENTIFY).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "device/device.h"

namespace report {

using IdentifySector = std::array<device::BYTE, device::kSectorSize>;

class IdentifyKeeper : public device::DeviceDriver {
public:
    explicit IdentifyKeeper(std::shared_ptr<device::DeviceDriver> inner) : inner_(std::move(inner)) {}

    // The IDENTIFY sector answered since the last take, if any; forgets it.
    std::optional<IdentifySector> take() { return std::exchange(identify_, std::nullopt); }

    device::DWORD platformId() const override { return inner_->platformId(); }
    device::HANDLE open(std::u16string_view path, device::DWORD access, device::DWORD share,
                        device::DWORD disposition) override {
        return inner_->open(path, access, share, disposition);
    }
    device::BOOL control(device::HANDLE handle, device::DWORD code, const void* in, device::DWORD inSize, void* out,
                         device::DWORD outSize, device::DWORD* returned) override;
    void close(device::HANDLE handle) override { inner_->close(handle); }

private:
    std::shared_ptr<device::DeviceDriver> inner_;
    std::optional<IdentifySector> identify_;
};

// The serial number of an IDENTIFY DEVICE sector (words 10-19, two ASCII
// characters a word, first character in the high byte), trimmed and with
// control characters shown as the model's are.
std::u16string SerialFromIdentify(const IdentifySector& sector);

}  // namespace report
