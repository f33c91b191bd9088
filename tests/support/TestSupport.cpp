/*
 * Implements the shared test helpers: probes that return why an X display or a PulseAudio server
 * cannot be used (empty when it can), readers of files and fixtures under folders fixed at build
 * time, a process CPU clock, and two scoped objects. TempHome repoints HOME and the XDG folders at
 * subfolders of its own temporary folder and puts the earlier values back when destroyed.
 * CapturedStderr sends descriptor 2 into a file in its temporary folder until it is destroyed, and
 * Text() reads that file back. Both restore only what they saw when built, so nested ones must end
 * in reverse order, as C++ scopes do.
 */
#include "TestSupport.h"

#include "platform/KvError.h"

#include <X11/Xlib.h>
#include <zlib.h>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace kvtest {

bool InCI()
{
    return qgetenv("CI") == "true";
}

QString X11Unavailable()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return "DISPLAY is not set (the test command starts Xvfb)";
    // A set DISPLAY is not enough: XOpenDisplay makes a real connection, so a name whose server is
    // gone is reported too.
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return "cannot open X display " + QString::fromLatin1(display);
    XCloseDisplay(d);
    return {};
}

QString PulseUnavailable()
{
    if (QStandardPaths::findExecutable("pactl").isEmpty())
        return "pactl is not installed";
    QProcess p;
    p.start("pactl", {"info"});
    // A server that gives no answer within five seconds and one that answers with a nonzero exit
    // are both reported as missing.
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return "no PulseAudio server answers (the test command starts one)";
    return {};
}

QString ErrorText(const std::function<void()>& f)
{
    // Only KvError is caught; any other exception passes on to the test.
    try {
        f();
    } catch (const KvError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

QString ProgramPath(const QString& name)
{
    return QStringLiteral(KV_BINARY_DIR) + "/" + name;
}
QString DataPath(const QString& name)
{
    return QStringLiteral(KV_TEST_DATA_DIR) + "/" + name;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
bool ProcessHasLoaded(qint64 pid, const QString& part)
{
    // The maps file lists the path of every mapped file, so a plain byte search finds a library by
    // part of its name; a process that is gone gives an empty read and so false.
    return ReadAll(QStringLiteral("/proc/%1/maps").arg(pid)).contains(part.toUtf8());
}

QByteArray DataBytes(const QString& name)
{
    return ReadAll(DataPath(name));
}

QByteArray FuzzInputBytes(const QString& name, int skip)
{
    // The fuzz inputs sit in a folder beside the fixtures' folder, reached through "..".
    const QString path = QStringLiteral(KV_TEST_DATA_DIR "/../fuzz/") + name;
    if (!name.endsWith(".gz"))
        return ReadAll(path).mid(skip);
    QByteArray bytes;
    gzFile in = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!in)
        return bytes;
    // Unpacks in 64 KiB pieces; gzread gives 0 at the end and a negative count on a damaged
    // stream, and both end the loop, so a damaged archive yields what was unpacked before it.
    char buffer[1 << 16];
    int n = 0;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    gzclose(in);
    // A skip past the end gives an empty array, not an error.
    return bytes.mid(skip);
}

double ProcessCpuSeconds()
{
    timespec t{};
    // The per-process clock counts the CPU time of every thread, not wall time.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TempHome::TempHome()
    : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldData_(qgetenv("XDG_DATA_HOME"))
{
    // The subfolders are made before the XDG variables point at them, so code that reads those
    // folders finds them present.
    QDir(dir_.path()).mkpath("config");
    QDir(dir_.path()).mkpath("data");
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
}

TempHome::~TempHome()
{
    qputenv("HOME", oldHome_);
    // An earlier value that was empty is unset rather than put back, so a variable that was set to
    // an empty string ends unset; HOME is always put back, even if it was unset before.
    oldConfig_.isEmpty() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig_);
    oldData_.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData_);
}

QString TempHome::configHome() const
{
    return dir_.path() + "/config";
}
QString TempHome::dataHome() const
{
    return dir_.path() + "/data";
}

CapturedStderr::CapturedStderr()
{
    // Flushing first sends output stdio still holds to the old stderr, not into the capture.
    std::fflush(stderr);
    // The file is only the owner's (0600); if it cannot be made, saved_ stays -1, nothing is
    // redirected and the destructor leaves descriptor 2 alone.
    const int fd = ::open(QFile::encodeName(dir_.filePath("stderr")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    // dup keeps the original stderr for the destructor; after dup2 descriptor 2 is the file, and
    // closing fd leaves 2 as its only handle.
    saved_ = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
}

CapturedStderr::~CapturedStderr()
{
    // Flushed before 2 is restored, so text still buffered lands in the capture file.
    std::fflush(stderr);
    if (saved_ < 0)
        return;
    ::dup2(saved_, 2);
    ::close(saved_);
}

QString CapturedStderr::Text() const
{
    // Each call flushes and reads the whole file again, so the text grows over the object's life.
    std::fflush(stderr);
    return QString::fromUtf8(ReadAll(dir_.filePath("stderr")));
}

}  // namespace kvtest
