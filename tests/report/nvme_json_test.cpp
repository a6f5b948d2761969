// SPDX-License-Identifier: MIT
// The `nvme` object: every health-log field, exact counters, all warning bits.
#include <gtest/gtest.h>

#include "nvme_json.h"

using device::nvme::Counter;
using device::nvme::HealthLog;

namespace {

// Fills zeroed health logs at chosen byte offsets, decodes them and checks the JSON object made
// from the result. Put writes the lowest byte first, so 250 in two bytes at offset 1 becomes 0xFA,
// 0x00; higher bytes that do not fit in `size` are dropped. It does not check its range: `at +
// size` must stay within the log, and `size` within the 16 bytes of a Counter, since a wider shift
// is undefined. What a test does not put in stays zero.
void Put(HealthLog& log, std::size_t at, Counter value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) log[at + i] = static_cast<device::BYTE>(value >> (8 * i));
}

// The object of a drive whose Identify Controller gives no WCTEMP or CCTEMP.
nlohmann::json NvmeJson(const HealthLog& log) {
    return report::NvmeJson(smart::NvmeReading{device::nvme::DecodeHealthLog(log), 0, 0});
}

TEST(NvmeJson, CountersAreExactNumbersOrDecimalStrings) {
    // The switch from number to string is at 2^53: up to one below it, a reader that keeps numbers
    // as doubles holds every integer exactly. The last value has all 128 bits set, so a counter
    // cut to 64 bits would show.
    const std::pair<Counter, nlohmann::json> cases[] = {
        {0, 0},
        {(Counter{1} << 53) - 1, 9007199254740991ull},
        {Counter{1} << 53, "9007199254740992"},
        {Counter{1} << 64, "18446744073709551616"},
        {~Counter{0}, "340282366920938463463374607431768211455"},
    };
    // Each name with the offset of its 16-byte counter; they follow each other without a gap from
    // 32 up to 192.
    const std::pair<const char*, std::size_t> fields[] = {
        {"data_units_read", 32},   {"data_units_written", 48}, {"host_read_commands", 64},
        {"host_write_commands", 80},       {"controller_busy_time", 96}, {"power_cycles", 112},
        {"power_on_hours", 128},   {"unsafe_shutdowns", 144},  {"media_errors", 160},
        {"error_log_entries", 176},
    };
    for (const auto& [value, expected] : cases) {
        for (std::size_t f = 0; f < std::size(fields); ++f) {
            SCOPED_TRACE(fields[f].first);
            HealthLog log{};
            Put(log, fields[f].second, value, 16);
            // Its neighbours hold something else, so a field read from the wrong bytes shows.
            Put(log, fields[f].second == 32 ? 48 : 32, 77, 16);
            const auto j = NvmeJson(log);
            // A JSON number never equals a JSON string, so this checks the chosen type as well as
            // the digits.
            EXPECT_EQ(j.at(fields[f].first), expected);
        }
    }
}

TEST(NvmeJson, EachCriticalWarningBitHasItsName) {
    // The index is the bit number: names[3] belongs to bit 3, value 8. Reordering the list changes
    // what is tested.
    const char* const names[] = {"available_spare", "temperature", "reliability_degraded", "read_only",
                                 "volatile_memory_backup_failed", "persistent_memory_region_read_only"};
    for (std::size_t bit = 0; bit < std::size(names); ++bit) {
        SCOPED_TRACE(names[bit]);
        HealthLog log{};
        log[0] = static_cast<device::BYTE>(1u << bit);
        const auto warning = NvmeJson(log).at("critical_warning");
        EXPECT_EQ(warning.at("value"), 1u << bit);
        // Exactly one name may be true, so two swapped bits or one bit feeding two names fails.
        for (std::size_t other = 0; other < std::size(names); ++other)
            EXPECT_EQ(warning.at(names[other]), other == bit) << names[other];
    }
}

TEST(NvmeJson, DecodesWarningsTemperaturesAndTimes) {
    HealthLog log{};
    log[0] = 0x25;              // bits 0, 2 and 5: spare, reliability, persistent memory read-only
    Put(log, 1, 250, 2);        // -23 C: kept, not clamped as in the ATA row
    log[3] = 4;
    log[4] = 10;
    // A percentage above 100 must come through unchanged.
    log[5] = 180;
    log[6] = 0x01;
    Put(log, 192, 90, 4);
    // All 32 bits set: the result must be 4294967295, not -1.
    Put(log, 196, 0xFFFFFFFF, 4);
    // Sensor n is at 200 + 2 * (n - 1), in kelvin: 600 - 273 = 327. A zero means no reading.
    Put(log, 200, 600, 2);      // sensor 1: 327 C
    Put(log, 206, 300, 2);      // sensor 4: 27 C; sensors 2, 3 and 5-8 report nothing
    // The two counts and two times all differ, so a mix-up between them shows.
    Put(log, 216, 3, 4);
    Put(log, 220, 4, 4);
    Put(log, 224, 50, 4);
    Put(log, 228, 60, 4);

    const auto j = NvmeJson(log);
    const nlohmann::json warning = {{"value", 0x25},
                                    {"available_spare", true},
                                    {"temperature", false},
                                    {"reliability_degraded", true},
                                    {"read_only", false},
                                    {"volatile_memory_backup_failed", false},
                                    {"persistent_memory_region_read_only", true}};
    EXPECT_EQ(j.at("critical_warning"), warning);
    EXPECT_EQ(j.at("composite_temperature_celsius"), -23);
    // Silent sensors are left out, and the others keep their own number: the second element is
    // sensor 4, not 2.
    EXPECT_EQ(j.at("temperature_sensors"),
              nlohmann::json::parse(R"([{"sensor": 1, "celsius":327},{"sensor": 4, "celsius":27}])"));
    EXPECT_EQ(j.at("available_spare"), 4);
    EXPECT_EQ(j.at("available_spare_threshold"), 10);
    EXPECT_EQ(j.at("percentage_used"), 180);
    EXPECT_EQ(j.at("endurance_group_critical_warning_summary"), 1);
    EXPECT_EQ(j.at("warning_temperature_time"), 90);
    EXPECT_EQ(j.at("critical_temperature_time"), 4294967295u);
    EXPECT_EQ(j.at("thermal_management_1_transition_count"), 3);
    EXPECT_EQ(j.at("thermal_management_2_transition_count"), 4);
    EXPECT_EQ(j.at("thermal_management_1_total_time"), 50);
    EXPECT_EQ(j.at("thermal_management_2_total_time"), 60);
}

}  // namespace
