#include "query.h"

#include "device/nvme_translate.h"
#include "identify_keeper.h"
#include "nvme_json.h"
#include "smart/drive_report.h"

namespace report {

std::vector<DriveResult> QueryDrives(const std::vector<int>& drives, std::shared_ptr<device::DeviceDriver> driver,
                                     const QueryOptions& options) {
    auto keeper = std::make_shared<IdentifyKeeper>(driver);
    device::ScopedDriver installed(keeper);
    const auto* nvme = dynamic_cast<const device::NvmeHealthSource*>(driver.get());

    std::vector<DriveResult> results;
    for (const int n : drives) {
        DriveResult& r = results.emplace_back();
        r.drive = n;
        if (options.powerCheck) {
            const auto state = options.powerCheck(n);
            if (state && *state != PowerState::Awake) {
                r.state = DriveResult::State::Asleep;
                r.sleep = *state == PowerState::Sleep;
                continue;
            }
        }
        keeper->take();
        if (!smart::ReadDriveReport(static_cast<std::uint8_t>(n), r.report, r.info)) continue;
        r.state = DriveResult::State::Answered;
        r.info.DriveNum = n;
        if (const auto identify = keeper->take()) r.serial = SerialFromIdentify(*identify);
        // An NVMe drive: its whole health log, as read in this query.
        if (options.nvmeHealth && nvme)
            if (const auto log = nvme->lastNvmeHealthLog(n)) r.nvme = NvmeJson(*log);
    }
    return results;
}

}  // namespace report
