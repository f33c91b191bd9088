/*
 * Runs a PulseAudio daemon of the test's own, its socket in a temporary folder, with two null
 * sinks named "speakers" and "headset", and drives it with pactl pointed at that socket through
 * PULSE_SERVER. The constructor starts it only when both programs are found, and Unavailable()
 * reports whether that start succeeded. Restart() kills the daemon and launches it again on the
 * same address; Muted() asks pactl for one sink's state through Pactl(), which every query goes
 * through.
 */
#pragma once
// A sound server of a test's own for the mute tests.
#include "support/WaitUntil.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kvtest {

// A sound server of the test's own with two outputs, "speakers" (the default) and "headset",
// which the process reaches through PULSE_SERVER.
class TwoOutputServer {
public:
    TwoOutputServer()
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
            return;
        // server_ is set before Launch because Launch checks the daemon through Pactl, which reads
        // it.
        server_ = "unix:" + dir_.path().toUtf8() + "/native";
        up_ = Launch();
    }
    ~TwoOutputServer() { Kill(); }
    QString Unavailable() const { return up_ ? QString() : QStringLiteral("no PulseAudio daemon of the test's own"); }
    // The server ends and starts anew on the same address, its outputs unmuted.
    bool Restart()
    {
        Kill();
        return Launch();
    }
    QByteArray Address() const { return server_; }
    bool Pactl(const QStringList& arguments, QString* output = nullptr)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", QString::fromUtf8(server_));
        tool.setProcessEnvironment(env);
        tool.start("pactl", arguments);
        // A tool still running after five seconds counts as failed; its output is taken all the
        // same.
        const bool ok = tool.waitForFinished(5000) && tool.exitCode() == 0;
        if (output)
            *output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        return ok;
    }
    bool Muted(const QString& sink)
    {
        QString answer;
        // pactl's answer ends in "yes" for a muted sink; a failed query reads as not muted.
        return Pactl({"get-sink-mute", sink}, &answer) && answer.endsWith("yes");
    }

private:
    bool Launch()
    {
        const QString socket = dir_.path() + "/native";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The runtime folder inside the temporary folder keeps the daemon's files apart from any
        // server of the user's.
        env.insert("PULSE_RUNTIME_PATH", dir_.path());
        env.insert("PULSE_SERVER", "unix:" + socket);
        daemon_.setProcessEnvironment(env);
        daemon_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                       "--load=module-null-sink sink_name=speakers", "--load=module-null-sink sink_name=headset"});
        // Polls "pactl info" for up to ten seconds until the new socket answers, then makes
        // "speakers" the default output explicitly; either failing makes the launch count as
        // failed.
        return kvtest::WaitUntil([&] { return Pactl({"info"}); }, 10000) && Pactl({"set-default-sink", "speakers"});
    }
    void Kill()
    {
        // kill ends the daemon at once; waiting up to five seconds lets it be gone before Restart
        // launches another on the same socket path.
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    QByteArray server_;
    bool up_ = false;
};

}  // namespace kvtest
