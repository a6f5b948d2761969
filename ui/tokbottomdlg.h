// SPDX-License-Identifier: MIT
// The update-interval dialog: a slider of whole minutes from 1 to 60, the
// chosen number beside "分", OK and "キャンセル". The main window fills it
// from its refresh timer, shows it modally and applies the result.
#pragma once

#include <QDialog>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;

namespace Ui {
class TOKBottomDlg;
}

class TOKBottomDlg : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog hidden, in its designed state.
    explicit TOKBottomDlg(QWidget* parent = nullptr);
    ~TOKBottomDlg() override;

    // The controls, in the order of declaration.
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QFrame* Bevel1 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QLabel* ST_minute = nullptr;
    QLabel* Label1 = nullptr;

public slots:
    // Shows the slider's position in ST_minute; ignores the sending object.
    void ScrollBar1Change(QObject* Sender);

private:
    std::unique_ptr<Ui::TOKBottomDlg> ui;
};
