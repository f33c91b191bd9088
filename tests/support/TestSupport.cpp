#include "TestSupport.h"

#include "platform/KvError.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <X11/Xlib.h>

namespace kvtest {

bool InCI() { return qgetenv("CI") == "true"; }

QString X11Unavailable()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return "DISPLAY is not set (the test command starts Xvfb)";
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
    if (!p.waitForFinished(5000) || p.exitCode() != 0)
        return "no PulseAudio server answers (the test command starts one)";
    return {};
}

QString ErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const KvError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

QString ProgramPath(const QString& name) { return QStringLiteral(KV_BINARY_DIR) + "/" + name; }
QString DataPath(const QString& name) { return QStringLiteral(KV_TEST_DATA_DIR) + "/" + name; }

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QByteArray DataBytes(const QString& name) { return ReadAll(DataPath(name)); }

TempHome::TempHome()
    : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldData_(qgetenv("XDG_DATA_HOME"))
{
    QDir(dir_.path()).mkpath("config");
    QDir(dir_.path()).mkpath("data");
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
}

TempHome::~TempHome()
{
    qputenv("HOME", oldHome_);
    oldConfig_.isEmpty() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", oldConfig_);
    oldData_.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", oldData_);
}

QString TempHome::configHome() const { return dir_.path() + "/config"; }
QString TempHome::dataHome() const { return dir_.path() + "/data"; }

}  // namespace kvtest
