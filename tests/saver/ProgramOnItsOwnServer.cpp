/*
 * Runs the screen-saver program against a private X server and reads that server's screen back.
 * SetUp opens an Xlib connection only when the server is available. The saver and xdotool both get
 * the same environment from Environment(). TearDown kills a running saver before it closes the
 * connection and hands over to the base fixture.
 */
#include "saver/ProgramOnItsOwnServer.h"

#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>

namespace kvtest {

QColor ScreenPixel(Display* d, int x, int y)
{
    // A 1x1 image of the root window at (x, y). The shifts below take red from bits 16-23, green
    // from 8-15 and blue from 0-7, as on the 24-bit screen the fixture asks for by default.
    XImage* xi = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    // A failed read gives an invalid colour, which Near never accepts.
    if (!xi)
        return {};
    const unsigned long p = XGetPixel(xi, 0, 0);
    XDestroyImage(xi);
    return QColor(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

bool Near(const QColor& seen, const QColor& wanted)
{
    // Each channel may differ by up to 6. For example, seen (250, 4, 0) against red (255, 0, 0)
    // differs by 5, 4 and 0, so it counts as near.
    return seen.isValid() && std::abs(seen.red() - wanted.red()) <= 6 && std::abs(seen.green() - wanted.green()) <= 6 &&
           std::abs(seen.blue() - wanted.blue()) <= 6;
}

void ProgramOnItsOwnServer::SetUp()
{
    SaverTest::SetUp();
    // Without a server the display stays null; the tests check this before they use it.
    if (server.Unavailable().isEmpty())
        display = XOpenDisplay(server.Display().toLatin1().constData());
}

void ProgramOnItsOwnServer::TearDown()
{
    // The saver is killed and reaped first, so it never outlives the display or the installation
    // that the base TearDown clears.
    if (saver.state() != QProcess::NotRunning) {
        saver.kill();
        saver.waitForFinished();
    }
    if (display)
        XCloseDisplay(display);
    SaverTest::TearDown();
}

QProcessEnvironment ProgramOnItsOwnServer::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", server.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    // HOME and the XDG folders point at the temporary home, so the program finds the test's
    // registry and database.
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.configHome());
    env.insert("XDG_DATA_HOME", home.dataHome());
    env.insert("KESTRAVA_SHOW_TRACE", "1");  // the show reports its first transition and its warnings
    return env;
}

bool ProgramOnItsOwnServer::Xdotool(const QStringList& arguments) const
{
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start("xdotool", arguments);
    // False when xdotool runs longer than 30 s or exits with a non-zero code.
    return tool.waitForFinished(30000) && tool.exitCode() == 0;
}

void ProgramOnItsOwnServer::Start()
{
    saver.setProcessEnvironment(Environment());
    saver.start(ProgramPath("TovraSaver.SCR"), {"/s"});
    ASSERT_TRUE(saver.waitForStarted());
}

uint16_t ProgramOnItsOwnServer::AddRedPictureShow(QString* picture, const QStringList& before, uint16_t interval)
{
    QImage red(320, 240, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = installDir + "/files/red.bmp";
    red.save(file, "BMP");
    if (picture)
        *picture = file;
    // The red picture comes after the given files, so it is the list's last entry.
    TScheduleRecord r = Daily("Every day", {AddList("Red", 3, QStringList(before) << file)});
    r.Picture.picsize = 1;
    r.Picture.style = 1;
    r.Picture.step = 1;
    r.Picture.picinterval = interval;
    return AddSchedule(r);
}

}  // namespace kvtest
