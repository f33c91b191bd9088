/*
 * Calls are noted as text under a mutex, since the service answers on its own thread while Calls
 * is read from the test's. ScreenSaverServiceBus makes the object only when its private bus
 * started, then moves it to that thread. It stops the thread before deleting the object.
 */
#include "support/FakeScreenSaverService.h"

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
    // Each Inhibit returns the same cookie, 4711.
    return 4711;
}

void FakeScreenSaverService::UnInhibit(uint cookie)
{
    QMutexLocker lock(&mutex_);
    calls_ << "UnInhibit " + QString::number(cookie);
}

ScreenSaverServiceBus::ScreenSaverServiceBus()
{
    if (!bus_.Unavailable().isEmpty())
        return;
    service_ = new FakeScreenSaverService;
    service_->moveToThread(&thread_);
    thread_.start();
    owner_ = bus_.Connect(QStringLiteral("kvtest-screensaver-owner"));
    if (!owner_.isConnected() || !owner_.registerService("org.freedesktop.ScreenSaver") ||
        !owner_.registerObject("/org/freedesktop/ScreenSaver", service_, QDBusConnection::ExportAllSlots))
        why_ = QStringLiteral("the screen-saver service could not be put on the bus");
}

ScreenSaverServiceBus::~ScreenSaverServiceBus()
{
    if (owner_.isConnected())
        owner_.unregisterObject("/org/freedesktop/ScreenSaver");
    thread_.quit();
    thread_.wait();
    delete service_;
}

}  // namespace kvtest
