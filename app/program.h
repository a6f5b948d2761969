// The program's windows and its event loop, shared by the program and the demo.
#pragma once

#include <QStringList>

#include <memory>

class DriveWatch;
class NoticeSender;
class QObject;
class TForm1;
class TOKBottomDlg;
class TrayIcon;

// How the program starts: with its window, or with only its tray icon.
enum class StartMode { Window, Tray };

// `--tray` among the program's arguments (Qt's own already taken out).
StartMode StartModeOf(const QStringList& arguments);

// The windows, the tray icon and the watch over the drives of one run.
class ProgramWindows {
public:
    // Creates the main window (drive discovery runs inside its creation),
    // then the update-interval dialog, the tray icon (where `trayAvailable`),
    // the notices and the watch over the drives. Shows the main window
    // unless the program starts in the tray and there is a tray: then the
    // window hides when it is closed and the program keeps watching.
    ProgramWindows(StartMode mode, bool trayAvailable);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TForm1& form() const { return *form_; }
    TrayIcon* tray() const { return tray_.get(); }
    NoticeSender* sender() const { return sender_; }
    // Whether closing the main window only hides it.
    bool hidesOnClose() const { return hideOnClose_ != nullptr; }

private:
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TOKBottomDlg> dialog_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<QObject> senderOwner_;
    NoticeSender* sender_ = nullptr;
    std::unique_ptr<DriveWatch> watch_;
    std::unique_ptr<QObject> hideOnClose_;
    bool quitOnLastWindowClosed_ = true;
};

// The windows of one run, then the event loop until the main window is
// closed (or, in the tray, until 終了). Returns the loop's exit code.
int RunMainWindow(StartMode mode = StartMode::Window);
