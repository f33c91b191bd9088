#pragma once
// An X server of a test's own (Xvfb), for tests that look at the screen, press keys or change
// server settings and must not meet the windows of tests that run beside them.
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

namespace kvtest {

class PrivateXServer {
public:
    explicit PrivateXServer(const QString& screen = QStringLiteral("1024x768x24"))
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            why_ = QStringLiteral("Xvfb is not installed");
            return;
        }
        // -displayfd: the server picks a free display and writes its number when it is ready.
        process_.start(
            QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), screen});
        const QDeadlineTimer deadline(10000);
        QByteArray out;
        while (!out.contains('\n') && !deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            out += process_.readAllStandardOutput();
        }
        if (!out.contains('\n')) {
            why_ = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(process_.readAllStandardError());
            return;
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }
    ~PrivateXServer()
    {
        if (wm_.state() != QProcess::NotRunning) {
            wm_.terminate();
            if (!wm_.waitForFinished(3000))
                wm_.kill();
            wm_.waitForFinished(3000);
        }
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000))
                process_.kill();
            process_.waitForFinished(3000);
        }
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts openbox on the server, as a user's session has a window manager. Returns false (and
    // Unavailable() says why) when it cannot be started or does not take the screen.
    bool StartWindowManager()
    {
        if (display_.isEmpty())
            return false;
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            why_ = QStringLiteral("openbox is not installed");
            return false;
        }
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        wm_.setProcessEnvironment(env);
        wm_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        wm_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // openbox announces itself on the root window with _NET_SUPPORTING_WM_CHECK early in
        // its start; the client list comes last, once it has taken the windows already there
        // and is about to handle requests.
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && wm_.state() != QProcess::NotRunning) {
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                                  QStringLiteral("_NET_CLIENT_LIST")});
            probe.waitForFinished(3000);
            const QByteArray out = probe.readAllStandardOutput();
            if (out.contains("_NET_SUPPORTING_WM_CHECK(WINDOW): window id") &&
                out.contains("_NET_CLIENT_LIST(WINDOW)"))
                return true;
            QThread::msleep(50);
        }
        why_ = QStringLiteral("openbox did not start");
        return false;
    }

    // ":<n>", or empty when the server did not start (Unavailable() says why).
    const QString& Display() const { return display_; }
    const QString& Unavailable() const { return why_; }

private:
    QProcess process_;
    QProcess wm_;
    QString display_;
    QString why_;
};

}  // namespace kvtest
