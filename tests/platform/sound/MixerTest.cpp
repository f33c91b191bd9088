#include "platform/sound/Mixer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A sound server of the test's own with two outputs, "speakers" (the default) and "headset",
// which the process reaches through PULSE_SERVER.
class TwoOutputServer {
public:
    TwoOutputServer()
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
            return;
        const QString socket = dir_.path() + "/native";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_RUNTIME_PATH", dir_.path());
        env.insert("PULSE_SERVER", "unix:" + socket);
        daemon_.setProcessEnvironment(env);
        daemon_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                       "--load=module-null-sink sink_name=speakers", "--load=module-null-sink sink_name=headset"});
        server_ = "unix:" + socket.toUtf8();
        up_ = kvtest::WaitUntil([&] { return Pactl({"info"}); }, 10000) && Pactl({"set-default-sink", "speakers"});
    }
    ~TwoOutputServer()
    {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QString Unavailable() const { return up_ ? QString() : QStringLiteral("no PulseAudio daemon of the test's own"); }
    QByteArray Address() const { return server_; }
    bool Pactl(const QStringList& arguments, QString* output = nullptr)
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", QString::fromUtf8(server_));
        tool.setProcessEnvironment(env);
        tool.start("pactl", arguments);
        const bool ok = tool.waitForFinished(5000) && tool.exitCode() == 0;
        if (output)
            *output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
        return ok;
    }
    bool Muted(const QString& sink)
    {
        QString answer;
        return Pactl({"get-sink-mute", sink}, &answer) && answer.endsWith("yes");
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QByteArray server_;
    bool up_ = false;
};

}  // namespace

TEST(SetDefaultSinkMute, FalseWithoutASoundServer)
{
    QTemporaryDir tmp;
    kvtest::ScopedEnv server("PULSE_SERVER", "unix:" + tmp.path().toUtf8() + "/no-such-socket");
    EXPECT_FALSE(platform::SetDefaultSinkMute(true));
    EXPECT_FALSE(platform::SetDefaultSinkMute(false));
}

// A server that takes the connection and never answers: the call gives up in time.
TEST(SetDefaultSinkMute, GivesUpOnAServerThatDoesNotAnswer)
{
    QTemporaryDir tmp;
    const QString socket = tmp.path() + "/silent";
    // The system completes the connection for a listening socket; nothing ever reads from it.
    QLocalServer server;
    ASSERT_TRUE(server.listen(socket));
    kvtest::ScopedEnv env("PULSE_SERVER", "unix:" + socket.toUtf8());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(platform::SetDefaultSinkMute(true, 300));
    EXPECT_LT(t.elapsed(), 5000);  // bounded by the timeout, not by the server
}

TEST(SetDefaultSinkMute, TheUnmuteGoesToTheOutputTheMuteWasMadeOn)
{
    TwoOutputServer pulse;
    KV_REQUIRE_SERVICE(pulse.Unavailable());
    const kvtest::ScopedEnv server("PULSE_SERVER", pulse.Address());
    ASSERT_TRUE(platform::SetDefaultSinkMute(true));
    EXPECT_TRUE(pulse.Muted("speakers"));
    EXPECT_FALSE(pulse.Muted("headset"));
    ASSERT_TRUE(pulse.Pactl({"set-default-sink", "headset"}));  // plugged in during the show
    ASSERT_TRUE(platform::SetDefaultSinkMute(false));
    EXPECT_FALSE(pulse.Muted("speakers"));
    EXPECT_FALSE(pulse.Muted("headset"));
    // Without a mute of its own to undo (a show that was killed), the default output is unmuted.
    ASSERT_TRUE(pulse.Pactl({"set-sink-mute", "headset", "1"}));
    ASSERT_TRUE(platform::SetDefaultSinkMute(false));
    EXPECT_FALSE(pulse.Muted("headset"));
}
