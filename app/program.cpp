#include "program.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>

#include "drive_watch.h"
#include "notice_sender.h"
#include "tform1.h"
#include "tokbottomdlg.h"
#include "tray.h"

#ifndef THERMINEL_APP_ID
#define THERMINEL_APP_ID "io.github.therminel.Therminel"
#endif

namespace {

// Turns the main window's close into a hide: the tray icon brings it back.
class HideOnClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            if (auto* window = qobject_cast<QWidget*>(watched)) {
                event->ignore();
                window->hide();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

StartMode StartModeOf(const QStringList& arguments) {
    return arguments.mid(1).contains(QStringLiteral("--tray")) ? StartMode::Tray : StartMode::Window;
}

ProgramWindows::ProgramWindows(StartMode mode, bool trayAvailable)
    : quitOnLastWindowClosed_(QApplication::quitOnLastWindowClosed()) {
    // The main window; drive discovery runs inside its creation.
    form_ = std::make_unique<TForm1>();
    Form1 = form_.get();

    // The update-interval dialog, hidden until the interval button shows
    // it; one instance for the whole run.
    dialog_ = std::make_unique<TOKBottomDlg>();
    OKBottomDlg = dialog_.get();

    if (trayAvailable) {
        tray_ = std::make_unique<TrayIcon>(form_.get(), QStringLiteral(THERMINEL_APP_ID ".desktop"));
        QObject::connect(tray_.get(), &TrayIcon::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    senderOwner_ = std::make_unique<QObject>();
    sender_ = MakeDesktopNoticeSender(tray_ ? tray_->icon() : nullptr, senderOwner_.get());
    watch_ = std::make_unique<DriveWatch>(*form_, sender_, tray_.get());
    if (tray_) tray_->icon()->show();

    if (mode == StartMode::Tray && tray_) {
        // Only the icon; the window comes with a click and goes when closed.
        hideOnClose_ = std::make_unique<HideOnClose>();
        form_->installEventFilter(hideOnClose_.get());
        QApplication::setQuitOnLastWindowClosed(false);
    } else {
        form_->show();
    }
}

ProgramWindows::~ProgramWindows() {
    watch_.reset();
    if (hideOnClose_) form_->removeEventFilter(hideOnClose_.get());
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed_);
    tray_.reset();
    OKBottomDlg = nullptr;
    Form1 = nullptr;
}

int RunMainWindow(StartMode mode) {
    ProgramWindows windows(mode, QSystemTrayIcon::isSystemTrayAvailable());
    return QApplication::exec();
}
