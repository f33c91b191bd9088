// The real show under a window manager while the picture (or Flash movie) it reads next never comes
// (a share that went away, a disk that does not wake up; here a named pipe that nobody writes): the
// show keeps answering, and a key or the termination signal ends the program.
#include "saver/ProgramOnItsOwnServer.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QImage>
#include <QThread>
// Xlib after Qt: its macros clash with Qt's names.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <functional>

using kvtest::Near;
using kvtest::ProgramOnItsOwnServer;
using kvtest::ScreenPixel;

class HangingReadEndToEnd : public ProgramOnItsOwnServer {
protected:
    void SetUp() override
    {
        ProgramOnItsOwnServer::SetUp();
        MakeFiles();
    }
    virtual void MakeFiles()
    {
        QDir(installDir).mkpath("pics");
        good = installDir + "/pics/good.jpg";
        pipe = installDir + "/pics/fifo.jpg";
        // Until the show is on the screen the pipe's place holds a picture too: the list keeps
        // it whatever it makes of other kinds of file.
        SaveJpeg(good, Qt::red);
        SaveJpeg(pipe, Qt::blue);
    }
    void TearDown() override
    {
        if (writer >= 0)
            ::close(writer);
        ProgramOnItsOwnServer::TearDown();
    }
    static void SaveJpeg(const QString& path, QColor colour)
    {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path, "JPEG", 95));
    }
    virtual void Show(uint16_t interval)
    {
        // First in the list, the pipe's place never comes twice in turn: the good picture is
        // always the one shown before it.
        StartShowOf("Pictures", 3, [interval](TScheduleRecord& r) {
            r.Picture.picsize = 1;
            r.Picture.style = 1;
            r.Picture.step = 1;
            r.Picture.picinterval = interval;
        });
    }
    // Starts the show of a list of that kind holding the pipe's place, then the good file, with
    // the schedule's settings of that kind set.
    void StartShowOf(const QString& name, uint8_t kind, const std::function<void(TScheduleRecord&)>& set)
    {
        TScheduleRecord r = Daily("Every day", {AddList(name, kind, {pipe, good})});
        set(r);
        AddSchedule(r);
        Start();
    }
    QColor Centre() const { return ScreenPixel(display, DisplayWidth(display, 0) / 2, DisplayHeight(display, 0) / 2); }
    // Whether the show has put what it read first on the screen.
    virtual bool Shown() const { return Near(Centre(), Qt::red) || Near(Centre(), Qt::blue); }
    // Once the show is on the screen, the pipe takes the picture's place; true once the show's
    // reader waits on it, which is after the good picture came. The pipe is then held open for
    // writing and nothing is written: the read hangs as on a share that does not answer.
    bool ReadHangsOnThePipe()
    {
        if (!kvtest::WaitUntil([&] { return Shown(); }, 60000)) {
            ADD_FAILURE() << "never shown";
            return false;
        }
        if (!QFile::remove(pipe) || ::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0)
            return false;
        // Opening a pipe to write without waiting succeeds only while someone reads it.
        return kvtest::WaitUntil(
            [&] {
                writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                return writer >= 0;
            },
            60000);
    }
    // The program's exit code once it has ended by itself within a generous time; -1 when it
    // still runs, -2 when it crashed.
    int End()
    {
        if (!saver.waitForFinished(20000))
            return -1;
        return saver.exitStatus() == QProcess::NormalExit ? saver.exitCode() : -2;
    }
    // A show of the given interval whose read hangs after the good picture came is ended with
    // close, at once (while the good picture rests) or after ticks have come; the program ends.
    void EndsWhileTheReadHangs(uint16_t interval, bool afterTicks, const std::function<void()>& close)
    {
        KV_REQUIRE_SERVICE(server.StartWindowManager() ? QString() : server.Unavailable());
        ASSERT_NE(display, nullptr);
        Show(interval);
        ASSERT_TRUE(ReadHangsOnThePipe()) << saver.readAllStandardError().toStdString();
        if (afterTicks)
            QThread::msleep(2000);  // ticks come while the read hangs
        else
            EXPECT_TRUE(kvtest::WaitUntil([&] { return Near(Centre(), Qt::red); }, 3000))
                << "the good picture rests: " << Centre().name().toStdString();
        ASSERT_NO_FATAL_FAILURE(close());
        EXPECT_EQ(End(), 0) << "the show did not end";
    }

    QString good;
    QString pipe;
    int writer = -1;
};

TEST_F(HangingReadEndToEnd, AKeyEndsTheShowWhileTheTicksFindThePictureStillBeingRead)
{
    EndsWhileTheReadHangs(1, true, [&] { ASSERT_TRUE(Xdotool({"key", "Escape"})); });
}

TEST_F(HangingReadEndToEnd, TheTerminationSignalEndsTheShowWhileTheTicksFindThePictureStillBeingRead)
{
    EndsWhileTheReadHangs(1, true, [&] { ::kill(pid_t(saver.processId()), SIGTERM); });
}

// Closed while the good picture rests and the next one is being read, the program ends.
TEST_F(HangingReadEndToEnd, AKeyDuringTheRestEndsTheShowWhileTheNextPictureIsBeingRead)
{
    EndsWhileTheReadHangs(4, false, [&] { ASSERT_TRUE(Xdotool({"key", "Escape"})); });
}

// The same with a Flash show: the movie it reads next is on the pipe.
class HangingFlashReadEndToEnd : public HangingReadEndToEnd {
protected:
    void MakeFiles() override
    {
        QDir(installDir).mkpath("movies");
        good = installDir + "/movies/good.swf";
        pipe = installDir + "/movies/fifo.swf";
        ASSERT_TRUE(QFile::copy(kvtest::DataPath("swf/second.swf"), good));
        ASSERT_TRUE(QFile::copy(kvtest::DataPath("swf/second.swf"), pipe));
    }
    void Show(uint16_t interval) override
    {
        // In order, the next movie once one has ended (a second's play; the ticks look every
        // second): whichever came first, the pipe's turn comes again. A movie every interval
        // could be replaced before a busy player has shown it.
        StartShowOf("Movies", 2, [interval](TScheduleRecord& r) {
            r.Flash.flashrt = 2;
            r.Flash.flashsize = 1;
            r.Flash.switch_ = 0;
            r.Flash.flashinterval = interval;
        });
    }
    // second.swf full screen: blue with a green right half.
    bool Shown() const override
    {
        const int w = DisplayWidth(display, 0), h = DisplayHeight(display, 0);
        return Near(ScreenPixel(display, w / 4, h / 2), QColor(0x20, 0x40, 0xC0)) &&
               Near(ScreenPixel(display, 3 * w / 4, h / 2), QColor(0x20, 0xC0, 0x40));
    }
};

TEST_F(HangingFlashReadEndToEnd, AKeyEndsTheShowWhileTheNextMovieIsBeingRead)
{
    EndsWhileTheReadHangs(1, true, [&] { ASSERT_TRUE(Xdotool({"key", "Escape"})); });
}

TEST_F(HangingFlashReadEndToEnd, TheTerminationSignalEndsTheShowWhileTheNextMovieIsBeingRead)
{
    EndsWhileTheReadHangs(1, true, [&] { ::kill(pid_t(saver.processId()), SIGTERM); });
}
