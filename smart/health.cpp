// SPDX-License-Identifier: MIT
// The verdict over one reading.
//
// Why these rules, and only these:
// - The drive's own thresholds first. ATA/ACS gives each attribute a
//   normalised value and a threshold set by its maker; a value at or below a
//   non-zero threshold is the drive saying that the attribute has failed
//   (危険). A worst value at or below it, while the current value is above,
//   says it failed once (注意). A threshold of 0 means "never fails".
// - SMART RETURN STATUS is the drive's summary of the same thresholds
//   (ATA/ACS: LBA mid/high F4h/2Ch, "threshold exceeded"). It alone is not
//   enough: a drive reports PASSED while sectors go bad, long before any
//   normalised value reaches its threshold.
// - That is why the raw counts of a few counters matter by themselves:
//   5 (reallocated sectors), 10 (spin retries), 184 (end-to-end errors),
//   187 (reported uncorrectable), 197 (pending sectors) and 198 (offline
//   uncorrectable). Field studies of large disk fleets found that drives
//   with any reallocated, pending or offline-uncorrectable sector fail far
//   more often than others. Only the low 32 bits count: some makers keep
//   other numbers in the upper raw bytes.
// - No other raw value counts. Vendors pack error rates and several counters
//   into the raw bytes of 1, 7, 188, 195 and others, where a non-zero raw is
//   normal; judging them is where false alarms come from.
// - An NVMe drive reports its own state in the SMART / Health Information
//   log (NVMe Base Spec): the critical warning bits, the available spare
//   against its threshold, the percentage used, the media and data integrity
//   errors and the composite temperature, against the controller's warning
//   (WCTEMP) and critical (CCTEMP) limits from Identify Controller. Its
//   translated attribute rows are not judged a second time.
// - A temperature above 52 °C, the tiles' red band, is a caution on any drive.
#include "health.h"

#include <cstdint>
#include <string>

#include "attribute_catalogue.h"
#include "drive_reading.h"

namespace smart {
namespace {

namespace nv = device::nvme;

// The counters whose raw count (low 32 bits) above 0 is a caution.
constexpr std::uint8_t kCountedIds[] = {5, 10, 184, 187, 197, 198};

// Health-log rows of the translation, named in the reasons.
constexpr int kSpareId = 232;
constexpr int kUsedId = 233;
constexpr int kMediaErrorsId = 198;
constexpr int kCompositeId = 194;

std::u16string Ascii(std::string_view text) { return {text.begin(), text.end()}; }
std::u16string Number(std::uint64_t n) { return Ascii(std::to_string(n)); }

class Judge {
public:
    explicit Judge(const DriveReading& reading) : reading_(reading) {}

    void add(Verdict level, std::string rule, int id, std::uint64_t value, std::u16string text) {
        if (level == Verdict::Bad || (level == Verdict::Caution && worst_ == Verdict::Good)) worst_ = level;
        health_.reasons.push_back({std::move(rule), id, value, std::move(text)});
    }

    // "ID 5 Reallocated Sector Count"
    std::u16string attribute(int id) const {
        const auto name = TrimFill(EntryName(reading_, static_cast<std::uint8_t>(id)));
        return u"ID " + Number(static_cast<std::uint64_t>(id)) + u" " + std::u16string(name);
    }

    Health finish() {
        health_.verdict = worst_;
        return std::move(health_);
    }

private:
    const DriveReading& reading_;
    Verdict worst_ = Verdict::Good;
    Health health_;
};

bool IsCounted(std::uint8_t id) {
    for (auto c : kCountedIds)
        if (c == id) return true;
    return false;
}

void JudgeAttributes(const DriveReading& reading, Judge& judge) {
    for (const AttributeEntry& e : reading.attributes) {
        if (e.threshold != 0 && e.value <= e.threshold) {
            judge.add(Verdict::Bad, "attribute_failing", e.id, e.value,
                      u"しきい値以下: " + judge.attribute(e.id) + u" の現在値 " + Number(e.value) + u" がしきい値 " +
                          Number(e.threshold) + u" 以下です");
        } else if (e.threshold != 0 && e.worst <= e.threshold) {
            judge.add(Verdict::Caution, "attribute_failed_in_past", e.id, e.worst,
                      u"過去にしきい値以下: " + judge.attribute(e.id) + u" の過去最悪値 " + Number(e.worst) +
                          u" がしきい値 " + Number(e.threshold) + u" 以下になったことがあります");
        }
        if (IsCounted(e.id) && e.rawLow32() > 0) {
            judge.add(Verdict::Caution, "raw_count_nonzero", e.id, e.rawLow32(),
                      u"不良の兆候: " + judge.attribute(e.id) + u" の生の値が " + Number(e.rawLow32()) +
                          u" です（0 が正常）");
        }
    }
}

struct WarningBit {
    nv::CriticalWarning bit;
    Verdict level;
    const char* rule;
    std::u16string_view text;
};

constexpr WarningBit kWarningBits[] = {
    {nv::kSpareBelowThreshold, Verdict::Bad, "nvme_warning_spare", u"予備領域がしきい値を下回りました"},
    {nv::kTemperature, Verdict::Caution, "nvme_warning_temperature", u"温度が許容範囲を外れています"},
    {nv::kReliabilityDegraded, Verdict::Bad, "nvme_warning_reliability", u"信頼性が低下しています"},
    {nv::kReadOnly, Verdict::Bad, "nvme_warning_read_only", u"読み取り専用になりました"},
    {nv::kVolatileBackupFailed, Verdict::Bad, "nvme_warning_volatile_backup",
     u"揮発性メモリのバックアップに失敗しました"},
};

void JudgeNvme(const NvmeReading& nvme, Judge& judge) {
    const nv::Health& h = nvme.health;
    for (const WarningBit& w : kWarningBits)
        if ((h.criticalWarning & w.bit) != 0)
            judge.add(w.level, w.rule, 0, h.criticalWarning,
                      u"NVMe の重大警告: " + std::u16string(w.text) + u"（重大警告の値 " + Number(h.criticalWarning) +
                          u"）");
    if (h.availableSpare < h.availableSpareThreshold)
        judge.add(Verdict::Bad, "nvme_spare_below_threshold", kSpareId, h.availableSpare,
                  u"予備領域の不足: " + judge.attribute(kSpareId) + u" の残り " + Number(h.availableSpare) +
                      u"% がしきい値 " + Number(h.availableSpareThreshold) + u"% を下回っています");
    if (h.percentageUsed >= 100)
        judge.add(Verdict::Caution, "nvme_percentage_used", kUsedId, h.percentageUsed,
                  u"寿命: " + judge.attribute(kUsedId) + u" の使用率が " + Number(h.percentageUsed) +
                      u"% で、想定の寿命に達しています");
    if (h.mediaErrors > 0) {
        const std::uint64_t count = h.mediaErrors > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(h.mediaErrors);
        judge.add(Verdict::Caution, "nvme_media_errors", kMediaErrorsId, count,
                  u"メディアエラー: " + judge.attribute(kMediaErrorsId) + u" に、訂正できなかったデータの誤りが " +
                      Number(count) + u" 回記録されています");
    }
    const int celsius = nv::Celsius(h.compositeKelvin);
    const auto degrees = static_cast<std::uint64_t>(celsius < 0 ? 0 : celsius);
    if (h.compositeKelvin != 0 && nvme.criticalKelvin != 0 && h.compositeKelvin >= nvme.criticalKelvin) {
        judge.add(Verdict::Bad, "nvme_temperature_critical", kCompositeId, degrees,
                  u"危険温度: " + judge.attribute(kCompositeId) + u" の温度 " + Number(degrees) + u"℃ がコントローラの危険温度 " +
                      Number(static_cast<std::uint64_t>(nv::Celsius(nvme.criticalKelvin))) + u"℃（CCTEMP）以上です");
    } else if (h.compositeKelvin != 0 && nvme.warningKelvin != 0 && h.compositeKelvin >= nvme.warningKelvin) {
        judge.add(Verdict::Caution, "nvme_temperature_warning", kCompositeId, degrees,
                  u"警告温度: " + judge.attribute(kCompositeId) + u" の温度 " + Number(degrees) + u"℃ がコントローラの警告温度 " +
                      Number(static_cast<std::uint64_t>(nv::Celsius(nvme.warningKelvin))) + u"℃（WCTEMP）以上です");
    }
}

void JudgeTemperature(const DriveReading& reading, Judge& judge) {
    // The temperature the tiles show: the temperature rule's byte.
    TMyinfo info;
    ApplyTemperatureRule(reading, info);
    if (info.temp_raw <= kTopBandAbove) return;
    int id = 0;
    for (const AttributeEntry& e : reading.attributes)
        if (IsTemperatureId(e.id) && e.raw[0] == info.temp_raw) id = e.id;
    judge.add(Verdict::Caution, "temperature_high", id, info.temp_raw,
              u"高温: " + judge.attribute(id) + u" の温度 " + Number(info.temp_raw) + u"℃ が " +
                  Number(kTopBandAbove) + u"℃ を超えています");
}

}  // namespace

std::u16string_view VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Good: return u"良好";
    case Verdict::Caution: return u"注意";
    case Verdict::Bad: return u"危険";
    case Verdict::Unknown: break;
    }
    return u"不明";
}

std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Good: return "good";
    case Verdict::Caution: return "caution";
    case Verdict::Bad: return "bad";
    case Verdict::Unknown: break;
    }
    return "unknown";
}

Health JudgeHealth(const DriveReading& reading, bool answered) {
    Health unknown;
    unknown.status = reading.status;
    if (!answered || (reading.attributes.empty() && !reading.nvme)) return unknown;

    Judge judge(reading);
    if (!reading.isNvme() && reading.status == SmartStatus::ThresholdExceeded)
        judge.add(Verdict::Bad, "smart_status_failed", 0, 0,
                  u"ドライブ自身の判定: SMART RETURN STATUS が「しきい値超過」を返しました");
    if (reading.nvme)
        JudgeNvme(*reading.nvme, judge);
    else
        JudgeAttributes(reading, judge);
    JudgeTemperature(reading, judge);
    Health health = judge.finish();
    health.status = reading.status;
    return health;
}

std::u16string HealthSummary(const Health& health, bool oneLine) {
    std::u16string text(VerdictText(health.verdict));
    for (std::size_t i = 0; i < health.reasons.size(); ++i) {
        text += oneLine ? (i == 0 ? u": " : u"; ") : u"\n";
        text += health.reasons[i].text;
    }
    return text;
}

}  // namespace smart
