// The real show under a window manager while the music file it plays stops answering (a share
// that went away, a disk that does not wake up): the pictures go on, and a key or the termination
// signal ends the show, whose place in the schedule is written, and the program.
#include "saver/ProgramOnItsOwnServer.h"
#include "support/SoundFiles.h"
#include "support/StuckFileSystem.h"
#include "support/WaitUntil.h"

// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <csignal>
#include <functional>

using kvtest::Near;
using kvtest::ProgramOnItsOwnServer;
using kvtest::ScreenPixel;

class StuckMusicEndToEnd : public ProgramOnItsOwnServer {
protected:
    // Whether the program has ended: it has gone, or all that is left of it is a thread whose
    // read the file system has not answered (the kernel keeps such a process until the answer
    // comes; its main thread has ended).
    static bool Ended(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray fields = stat.readAll();
        const int name = fields.lastIndexOf(')');  // the state follows the program's name
        return name < 0 || name + 2 >= fields.size() || fields[name + 2] == 'Z' || fields[name + 2] == 'X';
    }
    // Shows the red picture with the music whose read hangs after its first 64 KiB, until close
    // ends the show while that read still hangs: the program ends, but for that read.
    void EndsWhileTheMusicHangs(const std::function<void()>& close)
    {
        KV_REQUIRE_PULSE();
        KV_REQUIRE_SERVICE(fs.Unavailable());
        KV_REQUIRE_SERVICE(server.StartWindowManager() ? QString() : server.Unavailable());
        ASSERT_NE(display, nullptr);
        SetMusic({fs.Add("stuck.wav", kvtest::Wav(4.0), 64 * 1024)});
        QString red;
        const uint16_t sid = AddRedPictureShow(&red, {}, 30, [](TScheduleRecord& r) {
            r.playmusic = true;
            r.playtype = 1;
            r.loop = false;
        });
        Start();
        ASSERT_TRUE(fs.WaitForStuckRead(60000)) << saver.readAllStandardError().toStdString();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Near(Centre(), Qt::red); }, 60000)) << "never shown";
        ASSERT_NO_FATAL_FAILURE(close());
        EXPECT_TRUE(kvtest::WaitUntil([&] { return Ended(saver.processId()); }, 20000)) << "the show did not end";
        EXPECT_EQ(LogOf(sid).LastFile, red) << "the show's place in the schedule was not written";
        // The kernel ends the process only once the read it has sent to the file system is answered.
        fs.Release();
        ASSERT_TRUE(saver.waitForFinished(20000));
        EXPECT_EQ(saver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(saver.exitCode(), 0);
    }
    QColor Centre() const { return ScreenPixel(display, DisplayWidth(display, 0) / 2, DisplayHeight(display, 0) / 2); }

    kvtest::StuckFileSystem fs;
};

TEST_F(StuckMusicEndToEnd, AKeyEndsTheShow)
{
    EndsWhileTheMusicHangs([&] { ASSERT_TRUE(Xdotool({"key", "Escape"})); });
}

TEST_F(StuckMusicEndToEnd, TheTerminationSignalEndsTheShow)
{
    EndsWhileTheMusicHangs([&] { ::kill(pid_t(saver.processId()), SIGTERM); });
}
