#include "query.h"

#include "identify_keeper.h"
#include "nvme_json.h"
#include "smart/drive_report.h"
#include "smart/nvme_health.h"

namespace report {

std::vector<DriveResult> QueryDrives(const std::vector<int>& drives, std::shared_ptr<device::DeviceDriver> driver,
                                     const QueryOptions& options) {
    std::vector<DriveResult> results;
    results.reserve(drives.size());
    if (!driver) {  // no disks to ask: none answers
        for (const int n : drives) results.emplace_back().drive = n;
        return results;
    }
    auto keeper = std::make_shared<IdentifyKeeper>(driver);
    device::ScopedDriver installed(keeper);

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
        // An NVMe drive: its whole health log, one more request of this query
        // (any other drive refuses it).
        if (options.nvmeHealth)
            if (const auto log = smart::QueryNvmeHealthLog(static_cast<std::uint8_t>(n))) r.nvme = NvmeJson(*log);
    }
    return results;
}

}  // namespace report
