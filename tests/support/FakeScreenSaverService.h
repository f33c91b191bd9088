#pragma once
// A session bus of a test's own (dbus-daemon) with a desktop's screen-saver service on it
// (org.freedesktop.ScreenSaver) that records the calls it answers, on a thread of its own.
#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QProcess>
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

class PrivateSessionBus {
public:
    // Starts the bus and puts the service on it; Unavailable() says why when it could not.
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QString& Address() const { return address_; }
    const QString& Unavailable() const { return why_; }
    FakeScreenSaverService& Service() { return *service_; }

private:
    QProcess daemon_;
    QThread thread_;
    FakeScreenSaverService* service_ = nullptr;
    QString address_, why_, owner_;
};

}  // namespace kvtest
