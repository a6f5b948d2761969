// SPDX-License-Identifier: MIT
// A desktop of the test's own: an X display (Xvfb), a session bus
// (dbus-daemon --session) and a notification server (dunst) on them. The
// test process's session bus is the private one from the start.
#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>  // QTest::qWaitFor: the tests' waits for a condition

#include <memory>

class PrivateDesktop {
public:
    // Empty when every tool is there, else the one that is missing.
    static QString MissingTool();

    // Starts Xvfb and the bus, and points this process's session bus at it.
    // False (with `error`) when either did not come up.
    bool start(QString* error);
    ~PrivateDesktop();

    // Starts dunst with `markup` ("no" or "full") and waits until it owns
    // org.freedesktop.Notifications; stops one already running first.
    bool startServer(const QString& markup, QString* error);
    void stopServer();

    // Returns once the server has handled every call this process sent it
    // before (calls on one connection are handled in order).
    bool syncWithServer();

    // Every notification dunst was given, oldest first (closes those still
    // shown first, since dunst's history holds closed ones): `dunstctl history`.
    QJsonArray history(QString* error);

private:
    QTemporaryDir dir_;
    QString display_;
    QString busAddress_;
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> dunst_;
};
