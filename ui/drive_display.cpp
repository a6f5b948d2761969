// SPDX-License-Identifier: MIT
#include "drive_display.h"


namespace {

// Turns a drive's readings and pass times into the text, colours and chart points that the window
// shows. Most functions depend on their arguments alone. The exception is the clock held here,
// built on first use: SetPassClock replaces it and PassTime reads it, with no lock between them.
std::function<QDateTime()>& Clock() {
    static std::function<QDateTime()> clock;
    return clock;
}

}  // namespace

QString FromU16(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::uint32_t TemperatureBandColor(int t) {
    // The tests run from the lowest limit up and the last match wins, so their order matters: 50
    // passes three of them and ends as 0x003264FF, while exactly 48 stays 0x0000C8FF.
    std::uint32_t color = 0x0014FF14;  // up to 43
    if (t > 43) color = 0x0014FFA0;
    if (t > 45) color = 0x0000C8FF;
    if (t > 48) color = 0x003264FF;
    if (t > 52) color = 0x000000FF;
    return color;
}

QString TemperatureText(int t) { return QString::number(t) + QStringLiteral("℃"); }

QChar TimeSeparator(const QLocale& locale) {
    // The first character between the hour and the minutes in the locale's
    // own short time format.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const qsizetype hour = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    // For "HH:mm" the scan skips both hour letters and returns ':'. Quotes and blanks are passed
    // over, and reaching 'm' first leaves the colon.
    if (hour >= 0) {
        for (qsizetype i = hour; i < format.size(); ++i) {
            const QChar c = format[i];
            if (c.toLower() == QLatin1Char('h')) continue;
            if (c == QLatin1Char('m')) break;
            if (c != QLatin1Char('\'') && !c.isSpace()) return c;
        }
    }
    return QLatin1Char(':');
}

QString PointLabel(const QDateTime& time, const QLocale& locale) {
    const QChar sep = TimeSeparator(locale);
    const QTime t = time.time();
    return QStringLiteral("%1%2%3%4%5")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

QString TabCaption(const QString& model) {
    QString caption = model;
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}

double PointX(const QDateTime& time) { return static_cast<double>(time.toMSecsSinceEpoch()); }

void AppendPoint(QList<QPointF>& points, QPointF point) {
    // Leaves room for one: 30 points lose 1, 35 would lose 6, and the append brings either back to
    // 30.
    if (points.size() >= kPointWindow) points.remove(0, points.size() - (kPointWindow - 1));
    points.append(point);
}

// Calling an empty std::function throws, hence the test first.
QDateTime PassTime() { return Clock() ? Clock()() : QDateTime::currentDateTime(); }

void SetPassClock(std::function<QDateTime()> clock) { Clock() = std::move(clock); }
