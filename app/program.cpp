#include "program.h"

#include <QApplication>

#include <memory>

#include "tform1.h"
#include "tokbottomdlg.h"

int RunMainWindow() {
    // The main window; drive discovery runs inside its creation.
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();

    // The update-interval dialog, hidden until the interval button shows
    // it; one instance for the whole run.
    auto dialog = std::make_unique<TOKBottomDlg>();
    OKBottomDlg = dialog.get();

    form->show();
    const int code = QApplication::exec();
    OKBottomDlg = nullptr;
    Form1 = nullptr;
    return code;
}
