#pragma once
// A session bus of the test's own: a dbus-daemon started for the life of the object.
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace kvtest {

class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
            why_ = QStringLiteral("dbus-daemon is not installed");
            return;
        }
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted()) {
            why_ = QStringLiteral("dbus-daemon did not start");
            return;
        }
        WaitUntil([&] {
            daemon_.waitForReadyRead(50);
            return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning;
        });
        address_ = QString::fromLatin1(daemon_.readLine()).trimmed();
        if (address_.isEmpty())
            why_ = QStringLiteral("dbus-daemon gave no address");
    }
    ~PrivateSessionBus()
    {
        daemon_.terminate();
        daemon_.waitForFinished();
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Why the bus cannot be used, or empty when it can.
    QString Unavailable() const { return why_; }
    // The address to connect to (DBUS_SESSION_BUS_ADDRESS).
    QString Address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
    QString why_;
};

}  // namespace kvtest
