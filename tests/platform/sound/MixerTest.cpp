#include "platform/sound/Mixer.h"
#include "support/TestSupport.h"
#include "support/TwoOutputServer.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QTemporaryDir>

using kvtest::TwoOutputServer;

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

// A mute in force follows the default output: an output that becomes the default, or the
// default of a server that started anew, is muted within seconds; the unmute undoes each mute
// of its own and leaves the outputs the user had muted before.
TEST(Mixer, TheMuteFollowsTheDefaultOutputUntilTheUnmute)
{
    enum Change { SwitchToHeadset, RestartServer };
    struct Row {
        const char* name;
        QStringList mutedByUser;  // before the mute
        Change change;
        QStringList mutedAfterChange;
        QStringList mutedAfterUnmute;
    } rows[] = {
        {"default switched", {}, SwitchToHeadset, {"speakers", "headset"}, {}},
        {"user muted the first", {"speakers"}, SwitchToHeadset, {"speakers", "headset"}, {"speakers"}},
        {"user muted the next", {"headset"}, SwitchToHeadset, {"speakers", "headset"}, {"headset"}},
        {"server restarted", {}, RestartServer, {"speakers"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TwoOutputServer pulse;
        KV_REQUIRE_SERVICE(pulse.Unavailable());
        const kvtest::ScopedEnv server("PULSE_SERVER", pulse.Address());
        const auto muted = [&] {
            QStringList names;
            for (const QString& sink : {"speakers", "headset"})
                if (pulse.Muted(sink))
                    names << sink;
            return names;
        };
        for (const QString& sink : row.mutedByUser) ASSERT_TRUE(pulse.Pactl({"set-sink-mute", sink, "1"}));
        ASSERT_TRUE(platform::Mixer().SetWaveMute(true));
        ASSERT_TRUE(pulse.Muted("speakers"));
        if (row.change == SwitchToHeadset)
            ASSERT_TRUE(pulse.Pactl({"set-default-sink", "headset"}));
        else
            ASSERT_TRUE(pulse.Restart());
        EXPECT_TRUE(kvtest::WaitUntil([&] { return muted() == row.mutedAfterChange; }, 10000))
            << "muted: " << muted().join(' ').toStdString();
        EXPECT_TRUE(platform::Mixer().SetWaveMute(false));
        EXPECT_EQ(muted(), row.mutedAfterUnmute);
    }
}
