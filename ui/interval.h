// SPDX-License-Identifier: MIT
// The refresh interval in whole minutes, as the interval dialog shows and
// sets it.
#pragma once

class QTimer;

inline constexpr int kMinuteMilliseconds = 60000;
inline constexpr int kMinimumMinutes = 1;
inline constexpr int kMaximumMinutes = 60;

// Whole minutes in `intervalMs`, the remainder dropped (unsigned division).
constexpr unsigned MinutesFromInterval(int intervalMs) {
    return static_cast<unsigned>(intervalMs) / static_cast<unsigned>(kMinuteMilliseconds);
}

// The slider position that shows `intervalMs`: its whole minutes, kept
// within 1 to 60 as the slider keeps every position it is given.
constexpr int SliderPosition(int intervalMs) {
    const unsigned minutes = MinutesFromInterval(intervalMs);
    if (minutes < static_cast<unsigned>(kMinimumMinutes)) return kMinimumMinutes;
    if (minutes > static_cast<unsigned>(kMaximumMinutes)) return kMaximumMinutes;
    return static_cast<int>(minutes);
}

// The interval in milliseconds that slider position `minutes` stands for.
constexpr int IntervalFromPosition(int minutes) { return minutes * kMinuteMilliseconds; }

// Gives `timer` the interval `intervalMs`. An active QTimer restarts its
// countdown whenever its interval is set, even to the value it has; so an
// unchanged interval is left alone and the countdown goes on. Returns
// whether the interval was changed (and a running countdown restarted).
bool SetTimerInterval(QTimer& timer, int intervalMs);
