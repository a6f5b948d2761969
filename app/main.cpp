// The program's start: application, theme, title, device access, the main
// window (which finds the drives while it is created), then the event loop.
#include <QApplication>

#include <memory>

#include "elevation.h"
#include "startup.h"
#include "tform1.h"
#include "theme.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);

    // Before any window, so that every window is created in it. If it is
    // missing, one error box, then the default look.
    SelectTheme(kThemeName);

    SetApplicationTitle(kApplicationTitle);

    // Drive access for the whole run, before any window exists: without
    // rights on the disks the program ends here, having said why.
    if (!ObtainDeviceAccess()) return kNoDeviceAccessExit;

    // The main window; drive discovery runs inside its creation.
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();

    // The update-interval dialog is created here, hidden, after the main
    // window and before the event loop.

    form->show();
    const int code = QApplication::exec();
    Form1 = nullptr;
    return code;
}
