#include "program.h"

#include <QApplication>

#include <memory>

#include "tform1.h"

int RunMainWindow() {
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
