// A drive's health verdict and the reasons that led to it. Judged afresh from
// every reading; nothing sticks between readings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace smart {

// Ordered from best to worst, so that a verdict "gets worse" when it grows;
// Unknown (no attribute data was read) is apart from that order.
enum class Verdict { Good, Caution, Bad, Unknown };

// The drive's own verdict (SMART RETURN STATUS, or an NVMe drive's critical
// warning in its place).
enum class SmartStatus { Unknown, Passed, ThresholdExceeded };

struct HealthReason {
    std::string rule;     // the rule's stable name, as JSON and the manual pages give it
    int id = 0;           // the attribute ID the rule looked at (0 where none)
    std::uint64_t value = 0;  // the value it found, in decimal
    std::u16string text;  // one line in Japanese: the rule, the attribute's name, the value
};

struct Health {
    Verdict verdict = Verdict::Unknown;
    SmartStatus status = SmartStatus::Unknown;
    std::vector<HealthReason> reasons;
};

// "良好", "注意", "危険", "不明".
std::u16string_view VerdictText(Verdict verdict);

}  // namespace smart
