// SPDX-License-Identifier: MIT
// Setting a timer's interval without restarting it needlessly.
#include "interval.h"

#include <QTimer>

bool SetTimerInterval(QTimer& timer, int intervalMs) {
    if (timer.interval() == intervalMs) return false;
    timer.setInterval(intervalMs);
    return true;
}
