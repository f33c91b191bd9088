#pragma once
// A D-Bus session bus of a test's own (dbus-daemon), and services started on it, so that a test
// never meets the desktop it happens to run in.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

namespace kvtest {

class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            why_ = QStringLiteral("dbus-daemon is not installed");
            return;
        }
        // A bus of its own configuration, without the session bus's service folders: nothing
        // installed on the machine is started on it, only what the test starts itself.
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!dir_.isValid() || !config.open(QIODevice::WriteOnly) ||
            config.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n") < 0) {
            why_ = QStringLiteral("no configuration for dbus-daemon could be written");
            return;
        }
        config.close();
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        const QDeadlineTimer deadline(10000);
        while (!daemon_.canReadLine() && !deadline.hasExpired() && daemon_.state() != QProcess::NotRunning)
            daemon_.waitForReadyRead(100);
        if (!daemon_.canReadLine()) {
            why_ = QStringLiteral("dbus-daemon did not start");
            return;
        }
        address_ = QString::fromLatin1(daemon_.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        for (auto& service : services_) Stop(*service);
        for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
        Stop(daemon_);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Why the bus is not there; empty when it is.
    QString Unavailable() const { return why_; }
    QString Address() const { return address_; }

    // A connection of its own to the bus, under a name unique to this bus.
    QDBusConnection Connect(const QString& name)
    {
        const QString unique = name + QStringLiteral("-") + address_;
        connections_.push_back(unique);
        return QDBusConnection::connectToBus(address_, unique);
    }

    // Starts a program on the bus and waits until it owns the name; false (and Unavailable()
    // says why) when it is not installed or does not take the name.
    bool StartService(const QString& program, const QString& busName, const QProcessEnvironment& extra = {})
    {
        if (!QStandardPaths::findExecutable(program).isEmpty() || QFile::exists(program)) {
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(extra);
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
            services_.push_back(std::make_unique<QProcess>());
            QProcess& p = *services_.back();
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(program, {});
            QDBusConnection probe = Connect(QStringLiteral("kvtest-probe"));
            const QDeadlineTimer deadline(10000);
            while (!deadline.hasExpired() && p.state() != QProcess::NotRunning) {
                if (probe.interface() && probe.interface()->isServiceRegistered(busName))
                    return true;
                QThread::msleep(20);
            }
        }
        why_ = program + QStringLiteral(" did not come up on the bus as ") + busName;
        return false;
    }

    // xfconf's daemon, started by D-Bus activation on a desktop: its path in the library folder of
    // this machine's architecture; empty when it is not installed.
    static QString XfconfDaemon()
    {
        for (const QString& dir :
             QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs)) {
            const QString path = QStringLiteral("/usr/lib/") + dir + QStringLiteral("/xfce4/xfconf/xfconfd");
            if (QFile::exists(path))
                return path;
        }
        return QString();
    }

private:
    static void Stop(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(3000))
            p.kill();
        p.waitForFinished(3000);
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    std::vector<std::unique_ptr<QProcess>> services_;
    std::vector<QString> connections_;
    QString address_;
    QString why_;
};

}  // namespace kvtest
