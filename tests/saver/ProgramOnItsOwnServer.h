#pragma once
// The real screen-saver program on an X server of its own (Xvfb), started as a screen-saver
// daemon would, in the test's installation; the test looks at that server's screen and sends
// it input. (Xlib itself stays in the .cpp, so that its macros stay out of the Qt headers that
// come after this one.)
#include "saver/SaverFixture.h"
#include "support/PrivateXServer.h"

#include <QColor>
#include <QProcess>
#include <QStringList>
#include <functional>

typedef struct _XDisplay Display;

namespace kvtest {

// The colour of a pixel of the screen; an invalid colour when it cannot be read.
QColor ScreenPixel(Display* d, int x, int y);
// Whether a colour read off the screen is the one wanted, give or take what drawing a movie or
// decoding a JPEG changes.
bool Near(const QColor& seen, const QColor& wanted);

class ProgramOnItsOwnServer : public SaverTest {
protected:
    // screen: the server's screen, as Xvfb takes it ("1024x768x24").
    explicit ProgramOnItsOwnServer(const QString& screen = QStringLiteral("1024x768x24")) : server(screen) {}
    void SetUp() override;
    void TearDown() override;
    // The program's environment: the test's server, home and window classes.
    QProcessEnvironment Environment() const;
    // Runs xdotool on the test's server; true when it did its work.
    bool Xdotool(const QStringList& arguments) const;
    // Starts the show ("/s").
    void Start();
    // A schedule of every day with one list of one red picture (its path in *picture) and the
    // files before, shown full screen, without effect and at once, for interval seconds each, with
    // the other settings that set makes; the schedule's id.
    uint16_t AddRedPictureShow(QString* picture = nullptr, const QStringList& before = {}, uint16_t interval = 30,
                               const std::function<void(TScheduleRecord&)>& set = {});

    PrivateXServer server;
    // The program's windows are asked for on its display.
    ScopedEnv onServer{"DISPLAY", server.Display().toLatin1()};
    Display* display = nullptr;  // open while the server runs
    QProcess saver;
};

}  // namespace kvtest
