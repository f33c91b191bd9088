#include "support/FakeScreenSaverService.h"

#include "support/WaitUntil.h"

#include <QStandardPaths>
#include <QUuid>

namespace kvtest {

QStringList FakeScreenSaverService::Calls()
{
    QMutexLocker lock(&mutex_);
    return calls_;
}

uint FakeScreenSaverService::Inhibit(const QString& application, const QString& reason)
{
    QMutexLocker lock(&mutex_);
    calls_ << "Inhibit " + application + " / " + reason;
    return 4711;
}

void FakeScreenSaverService::UnInhibit(uint cookie)
{
    QMutexLocker lock(&mutex_);
    calls_ << "UnInhibit " + QString::number(cookie);
}

PrivateSessionBus::PrivateSessionBus()
{
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) {
        why_ = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted() || !WaitUntil([&] {
            daemon_.waitForReadyRead(50);
            return daemon_.canReadLine();
        })) {
        why_ = QStringLiteral("dbus-daemon did not start");
        return;
    }
    address_ = QString::fromLatin1(daemon_.readLine()).trimmed();
    service_ = new FakeScreenSaverService;
    service_->moveToThread(&thread_);
    thread_.start();
    owner_ = QStringLiteral("kvtest-owner-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection owner = QDBusConnection::connectToBus(address_, owner_);
    if (!owner.isConnected() || !owner.registerService("org.freedesktop.ScreenSaver") ||
        !owner.registerObject("/org/freedesktop/ScreenSaver", service_, QDBusConnection::ExportAllSlots))
        why_ = QStringLiteral("the screen-saver service could not be put on the bus");
}

PrivateSessionBus::~PrivateSessionBus()
{
    if (!owner_.isEmpty()) {
        QDBusConnection(owner_).unregisterObject("/org/freedesktop/ScreenSaver");
        QDBusConnection::disconnectFromBus(owner_);
    }
    thread_.quit();
    thread_.wait();
    delete service_;
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        daemon_.waitForFinished();
    }
}

}  // namespace kvtest
