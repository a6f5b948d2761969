// SPDX-License-Identifier: MIT
// Shows the main window as the program starts it, but on captured drives
// (tests/fixtures, or the folder given), so a screenshot never depends on
// the disks of the machine it is taken on. Used by docs/screenshot.sh.
#include <QApplication>

#include <cstdio>
#include <memory>

#include "device/captured_driver.h"
#include "startup.h"
#include "tform1.h"
#include "theme.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SelectTheme(kThemeName);
    SetApplicationTitle(kApplicationTitle);

    const QStringList args = QApplication::arguments();
    const QString folder = args.size() > 1 ? args.at(1) : QStringLiteral(THERMINEL_FIXTURES);
    std::shared_ptr<device::CapturedDriver> driver;
    try {
        driver = device::CapturedDriver::FromFolder(folder.toStdString());
    } catch (const device::CaptureError& e) {
        std::fprintf(stderr, "therminel_screenshot: %s\n", e.what());
        return 1;
    }
    device::ScopedDriver installed(driver);

    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->show();
    return QApplication::exec();
}
