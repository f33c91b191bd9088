#include "platform/desktop/IdleInhibitor.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gtest/gtest.h>
#include <QDBusConnection>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <memory>

namespace {

// The X server's screen-saver state (ScreenSaverOff, ScreenSaverOn) and idle time.
struct SaverInfo {
    int state;
    unsigned long idle;
};
SaverInfo Query(Display* d)
{
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(d, DefaultRootWindow(d), &info);
    return {info.state, info.idle};
}

// A desktop's screen-saver service, answering on a thread of its own.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList Calls()
    {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        QMutexLocker lock(&mutex_);
        calls_ << "Inhibit " + application + " / " + reason;
        return 4711;
    }
    void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&mutex_);
        calls_ << "UnInhibit " + QString::number(cookie);
    }

private:
    QMutex mutex_;
    QStringList calls_;
};

}  // namespace

TEST(IdleInhibitor, TheXServerSaverWaitsWhileTheShowRuns)
{
    kvtest::PrivateXServer server;
    KV_REQUIRE_SERVICE(server.Unavailable());
    const QByteArray oldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.Display().toLatin1());
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetScreenSaver(d, 1, 0, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(d, ScreenSaverReset);
    XSync(d, False);
    {
        platform::IdleInhibitor inhibitor("Kestrava Vurada", "test", QDBusConnection("none"));
        EXPECT_TRUE(inhibitor.XSuspended());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return Query(d).idle >= 1600; }));
        EXPECT_EQ(Query(d).state, ScreenSaverOff);
    }
    // Once the show is over the server's saver comes as it would.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Query(d).state == ScreenSaverOn; }, 5000));
    XCloseDisplay(d);
    qputenv("DISPLAY", oldDisplay);
}

TEST(IdleInhibitor, ADesktopServiceIsAskedAndReleased)
{
    kvtest::PrivateSessionBus bus;
    KV_REQUIRE_SERVICE(bus.Unavailable());
    QThread thread;
    auto* service = new FakeScreenSaver;
    service->moveToThread(&thread);
    thread.start();
    QDBusConnection owner = bus.Connect("kvtest-owner");
    ASSERT_TRUE(owner.isConnected());
    ASSERT_TRUE(owner.registerService("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(owner.registerObject("/org/freedesktop/ScreenSaver", service, QDBusConnection::ExportAllSlots));
    QDBusConnection client = bus.Connect("kvtest-client");
    {
        platform::IdleInhibitor inhibitor("Kestrava Vurada", "Showing the screen saver", client);
        ASSERT_TRUE(inhibitor.DesktopCookie().has_value());
        EXPECT_EQ(*inhibitor.DesktopCookie(), 4711u);
    }
    EXPECT_EQ(service->Calls(), (QStringList{"Inhibit Kestrava Vurada / Showing the screen saver", "UnInhibit 4711"}));

    owner.unregisterObject("/org/freedesktop/ScreenSaver");
    thread.quit();
    thread.wait();
    delete service;
}

TEST(IdleInhibitor, WithoutADesktopServiceNothingIsAsked)
{
    platform::IdleInhibitor inhibitor("Kestrava Vurada", "test", QDBusConnection("none"));
    EXPECT_FALSE(inhibitor.DesktopCookie().has_value());
}

#include "IdleInhibitorTest.moc"
