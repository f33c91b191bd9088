#pragma once
// A file manager on a test's session bus: answers org.freedesktop.FileManager1.ShowItems on a
// thread of its own and records each call as "<uri> <uri>... / <startup id>".
#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

namespace kvtest {

class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList Calls()
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        QMutexLocker lock(&mutex_);
        calls_ << uris.join(' ') + " / " + startupId;
    }

private:
    QMutex mutex_;
    QStringList calls_;
};

// The service, registered on the bus at address for the life of the object.
class FakeFileManager {
public:
    explicit FakeFileManager(const QString& address)
        : owner_(QDBusConnection::connectToBus(address, QStringLiteral("kvtest-file-manager")))
    {
        service_ = new FileManagerService;
        service_->moveToThread(&thread_);
        thread_.start();
        registered_ = owner_.isConnected() && owner_.registerService("org.freedesktop.FileManager1") &&
                      owner_.registerObject("/org/freedesktop/FileManager1", service_, QDBusConnection::ExportAllSlots);
    }
    ~FakeFileManager()
    {
        owner_.unregisterObject("/org/freedesktop/FileManager1");
        owner_.unregisterService("org.freedesktop.FileManager1");
        QDBusConnection::disconnectFromBus(QStringLiteral("kvtest-file-manager"));
        thread_.quit();
        thread_.wait();
        delete service_;
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    bool Registered() const { return registered_; }
    QStringList Calls() { return service_->Calls(); }

private:
    QDBusConnection owner_;
    QThread thread_;
    FileManagerService* service_ = nullptr;
    bool registered_ = false;
};

}  // namespace kvtest
