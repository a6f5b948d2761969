// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the Prometheus output: as one label value through
// EscapeLabelValue, and as a drive's model, serial and report text (Latin-1
// bytes or UTF-16 code units, by the first byte) through PrometheusOutput.
// Every line must be valid text exposition format 0.0.4 with no control
// character in a label value, and a value that needed no replacing must
// read back exactly as it went in.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exposition.h"
#include "prometheus_format.h"

namespace {

void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string line = "m{v=\"" + report::EscapeLabelValue(bytes) + "\"} 1";
    exposition::Line parsed;
    Require(!exposition::Parse(line, parsed));
    Require(parsed.labels.size() == 1);
    Require(!exposition::HasControl(parsed.labels[0].second));
    if (exposition::WellFormedUtf8(bytes) && !exposition::HasControl(bytes)) Require(parsed.labels[0].second == bytes);

    std::u16string text;
    if (size > 0 && data[0] % 2 == 1) {
        for (std::size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    } else {
        for (std::size_t i = 1; i < size; ++i) text += static_cast<char16_t>(data[i]);
    }
    report::DriveResult result;
    result.drive = size > 0 ? data[0] : 0;
    result.state = report::DriveResult::State::Answered;
    result.info.DriveNumber = text;
    result.info.temp_raw = 40;
    result.reading.serial = text.substr(text.size() / 2);
    result.report = text;
    report::DriveResult absent;
    absent.drive = 7;
    const std::string out = report::PrometheusOutput({result, absent}, {.drivesGiven = true, .durationSeconds = 0.5});
    Require(!exposition::Check(out));
    return 0;
}
