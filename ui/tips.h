// SPDX-License-Identifier: MIT
// The tips that rotate through the two status bars.
#pragma once

#include <QString>

#include <array>
#include <string_view>

// Tips 1 to 4 go to the chart view's status bar, 5 to 8 to the report
// view's; tips k and k + 4 are shown together. TipTexts[0] is tip 1.
inline constexpr int kTipCount = 8;
extern const std::array<std::u16string_view, kTipCount> TipTexts;

// Tip `number`, 1 to 8.
QString TipText(int number);

// The chart's hint: tip 3 without its closing "。".
QString ChartHint();

// The tips shown together at one tip change: `chart` (1 to 4) in the chart
// view's status bar, `report` (5 to 8) in the report view's.
inline constexpr int kTipPairs = 4;
struct TipPair {
    int chart;
    int report;
};

// The pair shown at tip index `index` (0 to 3).
TipPair TipPairAt(int index);

// The tip index after `index`: 0, 1, 2, 3, then 0 again.
int NextTipIndex(int index);
