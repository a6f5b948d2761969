// SPDX-License-Identifier: MIT
// The application title and icon at start.
#include "startup.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "embedded_resources.h"

#ifndef THERMINEL_APP_ID
#define THERMINEL_APP_ID "io.github.therminel.Therminel"
#endif
#ifndef THERMINEL_VERSION
#define THERMINEL_VERSION "1.1.0.0"
#endif

void SetApplicationTitle(const QString& title) {
    InitUiResources();
    // The name, not the display name: Qt would append a display name to every
    // window caption, and the main window's caption is its own.
    QApplication::setApplicationName(title);
    QApplication::setApplicationVersion(QStringLiteral(THERMINEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(THERMINEL_APP_ID));
    QIcon icon;
    for (int size : {32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/therminel-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
}

void ShowStartError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Therminel"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        box.show();
        box.close();
        return;
    }
    box.exec();
}
