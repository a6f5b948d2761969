// SPDX-License-Identifier: MIT
// The update-interval dialog as designed: frame, controls, fonts and the
// binding of the slider's change to its handler. OK accepts, "キャンセル",
// Esc and the title bar's close button reject.
#include "tokbottomdlg.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>

#include "fonts.h"
#include "ui_UDlg.h"

namespace {

constexpr int kClientWidth = 313;
constexpr int kClientHeight = 180;
constexpr int kMinutesFontPixels = 21;

// A fixed dialog frame: title bar with the close button only.
constexpr Qt::WindowFlags kFrameFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

}  // namespace

TOKBottomDlg::TOKBottomDlg(QWidget* parent) : QDialog(parent, kFrameFlags), ui(std::make_unique<Ui::TOKBottomDlg>()) {
    InstallFontSubstitutions();
    ui->setupUi(this);

    OKBtn = ui->OKBtn;
    CancelBtn = ui->CancelBtn;
    Bevel1 = ui->Bevel1;
    ScrollBar1 = ui->ScrollBar1;
    ST_minute = ui->ST_minute;
    Label1 = ui->Label1;

    // Fixed client size in the button face. Without a parent widget the
    // dialog is centred on the screen when it is shown.
    setWindowFlags(kFrameFlags);
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // The minutes and their unit in a font of their own, in the window text
    // colour; everything else in the application's font.
    for (QLabel* label : {Label1, ST_minute}) {
        label->setFont(DesignedFont(kPGothic, kMinutesFontPixels));
        label->setForegroundRole(QPalette::WindowText);
    }

    // Closing the dialog never ends the program, whatever windows are open.
    setAttribute(Qt::WA_QuitOnClose, false);

    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1Change(ScrollBar1); });
}

TOKBottomDlg::~TOKBottomDlg() = default;

void TOKBottomDlg::ScrollBar1Change(QObject* /*Sender*/) {
    ST_minute->setText(QString::number(ScrollBar1->value()));
}
