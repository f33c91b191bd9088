#pragma once
// Shared helpers of the test programs: services, temporary homes, program paths.
#include <gtest/gtest.h>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace kvtest {

// True when running under CI, where a missing service is a failure.
bool InCI();

// Why an X display cannot be used, or empty when it can.
QString X11Unavailable();
// Why the PulseAudio server cannot be reached, or empty when it can.
QString PulseUnavailable();

// The message of the KvError that f raises, or "(no error)".
QString ErrorText(const std::function<void()>& f);

// The folder of the built programs (Tovra4, TovraSaver.SCR, Movendel).
QString ProgramPath(const QString& name);
// The folder of the committed test fixtures.
QString DataPath(const QString& name);

// The bytes of a file; empty when it cannot be read.
QByteArray ReadAll(const QString& path);
// The bytes of a committed test fixture (a path below the fixtures' folder).
QByteArray DataBytes(const QString& name);
// The bytes of an input kept for the fuzz harnesses (a path below tests/fuzz/), unpacked when
// its name ends in ".gz"; the first `skip` bytes (a harness's own choices) left out.
QByteArray FuzzInputBytes(const QString& name, int skip = 0);

// True when the running process `pid` has a file mapped whose path contains `part` (a library
// it loaded, e.g. "libQt6WebEngineCore").
bool ProcessHasLoaded(qint64 pid, const QString& part);

// CPU time the whole process has used so far, in seconds (all its threads).
double ProcessCpuSeconds();

// Takes what this process writes to stderr (file descriptor 2) for the life of the object.
class CapturedStderr {
public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    // What was written so far.
    QString Text() const;

private:
    QTemporaryDir dir_;
    int saved_ = -1;
};

// Sets an environment variable of this process for the life of the object (tests that ask a
// program on another X display for its windows set DISPLAY, which names their sockets); a null
// value unsets it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        old_ = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Points HOME and the XDG folders at a fresh temporary folder for the life of the object,
// so that settings, autostart entries and data files of a test never touch the real user.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return dir_.path(); }
    QString configHome() const;
    QString dataHome() const;

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldConfig_, oldData_;
};

// Sets the readers' memory limit for its lifetime.
class PictureMemoryMb {
public:
    explicit PictureMemoryMb(int mb) : old_(qgetenv("KESTRAVA_PICTURE_MEMORY_MB"))
    {
        qputenv("KESTRAVA_PICTURE_MEMORY_MB", QByteArray::number(mb));
    }
    ~PictureMemoryMb()
    {
        if (old_.isEmpty())
            qunsetenv("KESTRAVA_PICTURE_MEMORY_MB");
        else
            qputenv("KESTRAVA_PICTURE_MEMORY_MB", old_);
    }

private:
    QByteArray old_;
};

}  // namespace kvtest

// Skip outside CI, fail under CI, when a service is missing.
#define KV_REQUIRE_SERVICE(why)                                                 \
    do {                                                                        \
        const QString kvWhy_ = (why);                                           \
        if (!kvWhy_.isEmpty()) {                                                \
            if (kvtest::InCI())                                                 \
                FAIL() << "service missing under CI: " << kvWhy_.toStdString(); \
            else                                                                \
                GTEST_SKIP() << kvWhy_.toStdString();                           \
        }                                                                       \
    } while (0)
#define KV_REQUIRE_X11() KV_REQUIRE_SERVICE(kvtest::X11Unavailable())
#define KV_REQUIRE_PULSE() KV_REQUIRE_SERVICE(kvtest::PulseUnavailable())
