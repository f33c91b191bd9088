#pragma once
// An X server of a test's own (Xvfb), for tests that look at the screen, press keys or change
// server settings and must not meet the windows of tests that run beside them.
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <functional>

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
        // its start; the client list comes last, once it has taken the windows already there.
        const QDeadlineTimer deadline(20000);
        const auto started = [&] {
            const QByteArray out = Run(env, QStringLiteral("xprop"),
                                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                        QStringLiteral("_NET_CLIENT_LIST")});
            return out.contains("_NET_SUPPORTING_WM_CHECK(WINDOW): window id") &&
                   out.contains("_NET_CLIENT_LIST(WINDOW)");
        };
        // Requests that reach openbox while it is still starting can wait in its queue until some
        // later event wakes it: a window mapped then stays unmapped. Moving to another desktop
        // and back, asking again until it answers, proves its event loop runs and wakes it.
        const auto onDesktop = [&](const char* n) {
            Run(env, QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QString::fromLatin1(n)});
            return Run(env, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CURRENT_DESKTOP")})
                .contains(QByteArray("= ") + n);
        };
        const auto until = [&](const std::function<bool()>& done) {
            while (!done()) {
                if (deadline.hasExpired() || wm_.state() == QProcess::NotRunning)
                    return false;
                QThread::msleep(50);
            }
            return true;
        };
        if (until(started) && until([&] { return onDesktop("1"); }) && until([&] { return onDesktop("0"); }))
            return true;
        why_ = QStringLiteral("openbox did not start");
        return false;
    }

    // ":<n>", or empty when the server did not start (Unavailable() says why).
    const QString& Display() const { return display_; }
    const QString& Unavailable() const { return why_; }

private:
    static QByteArray Run(const QProcessEnvironment& env, const QString& program, const QStringList& arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        p.waitForFinished(3000);
        return p.readAllStandardOutput();
    }

    QProcess process_;
    QProcess wm_;
    QString display_;
    QString why_;
};

}  // namespace kvtest
