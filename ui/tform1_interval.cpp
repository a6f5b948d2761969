// SPDX-License-Identifier: MIT
// The interval button: sets the refresh period through the interval dialog.
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include "interval.h"
#include "tform1.h"
#include "tokbottomdlg.h"

namespace {

// The slider and the minutes text show the timer's interval.
void ShowTimerInterval(TOKBottomDlg& dialog, const QTimer& timer) {
    dialog.ScrollBar1->setValue(SliderPosition(timer.interval()));
    dialog.ST_minute->setText(QString::number(dialog.ScrollBar1->value()));
}

}  // namespace

void TForm1::Button3Click(QObject* /*Sender*/) {
    // The dialog is created at start, after this window; without it there is
    // nothing to show.
    if (OKBottomDlg == nullptr) return;
    TOKBottomDlg& dialog = *OKBottomDlg;

    ShowTimerInterval(dialog, *Timer1);
    // The event loop goes on while the dialog is shown: refreshes and tips
    // that fall due meanwhile run.
    if (dialog.exec() == QDialog::Accepted) {
        SetTimerInterval(*Timer1, IntervalFromPosition(dialog.ScrollBar1->value()));
    } else {
        ShowTimerInterval(dialog, *Timer1);
    }
}
