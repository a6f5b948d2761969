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
