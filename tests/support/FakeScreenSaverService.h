#pragma once
// A desktop's screen-saver service (org.freedesktop.ScreenSaver) that records the calls it
// answers, on a session bus of a test's own and on a thread of its own.
#include "support/PrivateSessionBus.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

namespace kvtest {

class FakeScreenSaverService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList Calls();

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    QMutex mutex_;
    QStringList calls_;
};

class ScreenSaverServiceBus {
public:
    // Starts the bus and puts the service on it; Unavailable() says why when it could not.
    ScreenSaverServiceBus();
    ~ScreenSaverServiceBus();
    ScreenSaverServiceBus(const ScreenSaverServiceBus&) = delete;
    ScreenSaverServiceBus& operator=(const ScreenSaverServiceBus&) = delete;

    QString Address() const { return bus_.Address(); }
    QString Unavailable() const { return why_.isEmpty() ? bus_.Unavailable() : why_; }
    FakeScreenSaverService& Service() { return *service_; }

private:
    PrivateSessionBus bus_;
    QThread thread_;
    FakeScreenSaverService* service_ = nullptr;
    QString why_;
    QDBusConnection owner_{QString()};
};

}  // namespace kvtest
