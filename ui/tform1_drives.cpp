// Drive discovery, the temperature tiles and the refresh cycle of the main
// window.
#include <QCoreApplication>
#include <QDir>
#include <QFrame>

#include "align.h"
#include "tform1.h"

void TForm1::FormCreate(QObject* /*Sender*/) {
    path = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QDir::separator());
    Drive_count = 0;

    SetAlign(Panel3, Align::Client);
    Panel3->setVisible(true);
    View_Big = true;
    View_tmp = true;
    SB_info = 0;
}

void TForm1::ShowDriveTemperature(const QString& /*model*/, int /*t*/, int /*k*/) {}

void TForm1::RefreshDrives() {}

void TForm1::Timer1Timer(QObject* /*Sender*/) {}

void TForm1::Button1Click(QObject* /*Sender*/) {}

void TForm1::Timer_enableTimer(QObject* /*Sender*/) {}
