// SPDX-License-Identifier: MIT
// What the window shows of a drive, as small functions a test can call
// without a display: the temperature band colours, the tile text, the point
// labels, the 30-point window and the clock the passes read.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

// A text of the readings (UTF-16) as a QString.
QString FromU16(std::u16string_view text);

// Band colour (0x00BBGGRR) of a temperature in whole degrees Celsius.
std::uint32_t TemperatureBandColor(int t);

// "38℃": the number without leading zeros or blanks, then the degree sign.
QString TemperatureText(int t);

// "hh:nn:ss" (hour 00-23), the colon being the locale's time separator.
QString PointLabel(const QDateTime& time, const QLocale& locale = QLocale());
QChar TimeSeparator(const QLocale& locale);

// A tab caption that shows `model` as written: Qt reads a single "&" in a
// caption as the mark of an access key, so every "&" is doubled.
QString TabCaption(const QString& model);

// The chart's X value of a pass time.
double PointX(const QDateTime& time);

// A series holds at most this many points after each pass.
inline constexpr int kPointWindow = 30;

// Appends `point`, first dropping the oldest points while the line is full.
void AppendPoint(QList<QPointF>& points, QPointF point);

// The time a discovery or refresh pass reads once. Tests replace it.
QDateTime PassTime();
void SetPassClock(std::function<QDateTime()> clock);  // empty: the system clock
