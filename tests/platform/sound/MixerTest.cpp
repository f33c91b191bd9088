#include "platform/sound/Mixer.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QTemporaryDir>

namespace {

// Sets an environment variable for the life of the object.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~EnvGuard() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

}  // namespace

TEST(SetDefaultSinkMute, FalseWithoutASoundServer)
{
    QTemporaryDir tmp;
    EnvGuard server("PULSE_SERVER", "unix:" + tmp.path().toUtf8() + "/no-such-socket");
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
    EnvGuard env("PULSE_SERVER", "unix:" + socket.toUtf8());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(platform::SetDefaultSinkMute(true, 300));
    EXPECT_LT(t.elapsed(), 5000);  // bounded by the timeout, not by the server
}
