// SPDX-License-Identifier: MIT
// Starting and stopping the test's own X display, bus and notification server.
#include "private_desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

// The first line a process writes on its standard output.
QString FirstLine(QProcess& process, int ms) {
    // Reading stops at the first newline, at the deadline or when the process exits. With no
    // newline, indexOf gives -1 and left(-1) is empty, so a partial line counts as no answer and
    // callers only test for an empty string.
    QByteArray out;
    QDeadlineTimer deadline(ms);
    while (!out.contains('\n') && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        // The floor of 1 ms keeps the wait positive and bounded even if the deadline passes just
        // after the loop's check.
        process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        out += process.readAllStandardOutput();
    }
    return QString::fromLocal8Bit(out.left(out.indexOf('\n'))).trimmed();
}

// Asks the process to end, and kills it if it is still there after 5 seconds. The pointer is null
// afterwards, so a repeated call does nothing.
void Stop(std::unique_ptr<QProcess>& process) {
    if (!process) return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

bool ServerOnBus() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // The interface is null when the bus is not connected, which counts as no server.
    return bus != nullptr && bus->isServiceRegistered(kService).value();
}

// dunst keeps what it shows apart from its history: everything here, then.
const char kDunstrc[] =
    "[global]\n"
    "    markup = %1\n"
    "    notification_limit = 0\n"
    "    stack_duplicates = false\n"
    "    history_length = 100\n"
    "[urgency_low]\n"
    "    timeout = 0\n"
    "[urgency_normal]\n"
    "    timeout = 0\n"
    "[urgency_critical]\n"
    "    timeout = 0\n";

}  // namespace

// Returns the name of the first tool whose configured path is empty, or a null string if each has
// one. Whether the path exists is not checked here.
QString PrivateDesktop::MissingTool() {
    const std::pair<const char*, const char*> tools[] = {{"Xvfb", XVFB_PROGRAM},
                                                         {"dbus-daemon", DBUS_DAEMON_PROGRAM},
                                                         {"dunst", DUNST_PROGRAM},
                                                         {"dunstctl", DUNSTCTL_PROGRAM},
                                                         {"busctl", BUSCTL_PROGRAM}};
    for (const auto& [name, path] : tools) {
        if (QString::fromLocal8Bit(path).isEmpty()) return QString::fromLatin1(name);
    }
    return {};
}

bool PrivateDesktop::start(QString* error) {
    xvfb_ = std::make_unique<QProcess>();
    // Standard output must carry the display number alone; standard error stays separate for the
    // failure message below.
    xvfb_->setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd 1, Xvfb picks a free display itself and writes its number to standard
    // output, so 99 becomes ":99" below.
    xvfb_->start(QStringLiteral(XVFB_PROGRAM),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
    const QString number = FirstLine(*xvfb_, 20000);
    if (number.isEmpty()) {
        *error = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(xvfb_->readAllStandardError());
        return false;
    }
    display_ = QLatin1Char(':') + number;

    bus_ = std::make_unique<QProcess>();
    // --nofork keeps the daemon as this object's direct child, so Stop reaches the real process.
    bus_->start(QStringLiteral(DBUS_DAEMON_PROGRAM),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    busAddress_ = FirstLine(*bus_, 20000);
    if (busAddress_.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(bus_->readAllStandardError());
        return false;
    }
    // Before this process's first use of the session bus, which Qt keeps.
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toLocal8Bit());
    if (!QDBusConnection::sessionBus().isConnected()) {
        *error = QStringLiteral("cannot connect to the private bus at ") + busAddress_;
        return false;
    }
    return true;
}

PrivateDesktop::~PrivateDesktop() {
    // Reverse order of starting: dunst uses both the bus and the display, so it goes first.
    Stop(dunst_);
    Stop(bus_);
    Stop(xvfb_);
}

// Needs a successful start() first, since it hands display_ and busAddress_ to dunst. A server
// already running is replaced.
bool PrivateDesktop::startServer(const QString& markup, QString* error) {
    stopServer();
    const QString config = dir_.filePath(QStringLiteral("dunstrc"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QString::fromLatin1(kDunstrc).arg(markup).toUtf8()) < 0) {
        *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    // Closing flushes the configuration to disk before dunst reads it.
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    env.insert(QStringLiteral("HOME"), dir_.path());
    // Without this, dunst could pick the developer's Wayland session instead of the private X
    // display.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    dunst_ = std::make_unique<QProcess>();
    dunst_->setProcessEnvironment(env);
    dunst_->setProcessChannelMode(QProcess::MergedChannels);
    dunst_->start(QStringLiteral(DUNST_PROGRAM), {QStringLiteral("-config"), config});
    // The wait also ends when dunst exits, so an early failure does not cost the full 20 seconds;
    // the second check tells the two outcomes apart.
    if (!QTest::qWaitFor([this] { return ServerOnBus() || dunst_->state() == QProcess::NotRunning; }, 20000) ||
        !ServerOnBus()) {
        *error = QStringLiteral("dunst did not come up: ") + QString::fromLocal8Bit(dunst_->readAll());
        return false;
    }
    return true;
}

void PrivateDesktop::stopServer() {
    // The name can outlive the process briefly on the bus. Waiting for it to go keeps the next
    // startServer from taking the old registration for the new server.
    Stop(dunst_);
    (void)QTest::qWaitFor([] { return !ServerOnBus(); }, 10000);
}

bool PrivateDesktop::syncWithServer() {
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                             kService, QStringLiteral("GetServerInformation"));
    // D-Bus keeps the order of messages from one connection, so a reply means that what this
    // process sent the server earlier on the session bus has arrived too. An error or time-out
    // gives false.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 20000).type() == QDBusMessage::ReplyMessage;
}

QJsonArray PrivateDesktop::history(QString* error) {
    const auto run = [error](const QStringList& arguments) -> QByteArray {
        QProcess ctl;
        ctl.start(QStringLiteral(DUNSTCTL_PROGRAM), arguments);
        if (!ctl.waitForFinished(20000) || ctl.exitStatus() != QProcess::NormalExit || ctl.exitCode() != 0) {
            *error = QStringLiteral("dunstctl %1 failed: %2")
                         .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(ctl.readAllStandardError()));
            return {};
        }
        return ctl.readAllStandardOutput();
    };
    // Moves the notifications still on display into the history, which would otherwise lack them.
    run({QStringLiteral("close-all")});
    // If the command fails, the empty output parses to a null document and the lookups below yield
    // an empty array, with the reason in error.
    const QJsonDocument doc = QJsonDocument::fromJson(run({QStringLiteral("history")}));
    // {"type": "aa{sv}", "data": [[{...}, ...]]}, newest first.
    const QJsonArray newestFirst = doc.object().value(QStringLiteral("data")).toArray().at(0).toArray();
    QJsonArray oldestFirst;
    // The signed index lets an empty history start at -1 and skip the loop; [3, 2, 1] becomes [1,
    // 2, 3].
    for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) oldestFirst.append(newestFirst.at(i));
    return oldestFirst;
}
