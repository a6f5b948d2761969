// SPDX-License-Identifier: MIT
// How the window shows a drive's verdict, as small functions a test can call
// without a display, and the mark on a temperature tile.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QStringList>

#include "smart/drive_reading.h"
#include "smart/health.h"

// The mark's colour: green good, amber caution, red bad, grey unknown.
QColor VerdictColor(smart::Verdict verdict);

// "判定: 注意", then one line per reason: the lines of a tool tip.
QStringList VerdictNotes(const smart::Health& health);

// What a drive's page shows above its report: the verdict and its reasons,
// and for an NVMe drive each bit of its critical warning.
QString PageVerdictText(const smart::DriveReading& reading, const smart::Health& health);

// The verdict's word on a small coloured mark, laid over the right end of a
// temperature tile; the tile's own text and colours stay as they are. Its
// tool tip lists the reasons, as plain text.
class VerdictMark : public QLabel {
public:
    explicit VerdictMark(QWidget* tile);
    void setHealth(const smart::Health& health);
    smart::Verdict verdict() const { return verdict_; }

protected:
    bool event(QEvent* event) override;

private:
    void place();
    smart::Verdict verdict_ = smart::Verdict::Unknown;
};
