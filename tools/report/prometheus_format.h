// The results of one run in the Prometheus text exposition format 0.0.4, as
// node_exporter's textfile collector reads it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "drive_result.h"

namespace report {

// A label value with backslash, double quote and line feed escaped as the
// format asks; everything else (valid UTF-8) as it is.
std::string EscapeLabelValue(std::string_view value);

struct PrometheusRun {
    // Drive numbers given on the command line: an absent one gets
    // therminel_drive_up 0. Otherwise only the drives found are listed.
    bool drivesGiven = false;
    double durationSeconds = 0;
};

// Every metric family with its HELP and TYPE lines once and all its samples
// together; a family without samples is left out.
std::string PrometheusOutput(const std::vector<DriveResult>& results, const PrometheusRun& run);

}  // namespace report
