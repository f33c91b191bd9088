#include "platform/system/WindowMessenger.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>

namespace {
QString UniqueClass()
{
    return "KvTest" + QUuid::createUuid().toString(QUuid::Id128);
}
}  // namespace

TEST(WindowMessenger, PostReachesTheRegisteredWindow)
{
    const QString cls = UniqueClass();
    EXPECT_FALSE(platform::WindowClassExists(cls));
    EXPECT_FALSE(platform::PostMessageToClass(cls, 0x1410));

    platform::TMessageWindow window(cls);
    ASSERT_TRUE(window.Register());
    QSignalSpy spy(&window, &platform::TMessageWindow::messageReceived);
    EXPECT_TRUE(platform::WindowClassExists(cls));
    EXPECT_TRUE(platform::PostMessageToClass(cls, 0x1410));
    EXPECT_TRUE(platform::PostMessageToClass(cls, 0x1411));
    ASSERT_TRUE(spy.wait(2000) || spy.count() > 0);
    while (spy.count() < 2 && spy.wait(2000)) {
    }
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 0x1410u);
    EXPECT_EQ(spy.at(1).at(0).toUInt(), 0x1411u);
}

TEST(WindowMessenger, SecondOwnerOfAClassIsRefusedAndTheClassIsFreedOnDestruction)
{
    const QString cls = UniqueClass();
    {
        platform::TMessageWindow first(cls);
        ASSERT_TRUE(first.Register());
        platform::TMessageWindow second(cls);
        EXPECT_FALSE(second.Register());
    }
    EXPECT_FALSE(platform::WindowClassExists(cls));
    platform::TMessageWindow again(cls);
    EXPECT_TRUE(again.Register());
}

TEST(WindowMessenger, EachDisplayHasItsOwnWindowsAndScreensOfOneDisplayShareThem)
{
    const QByteArray saved = qgetenv("DISPLAY");
    const QByteArray savedWayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const QString cls = UniqueClass();
    qputenv("DISPLAY", ":71");
    platform::TMessageWindow window(cls);
    ASSERT_TRUE(window.Register());
    EXPECT_TRUE(platform::WindowClassExists(cls));
    qputenv("DISPLAY", ":71.1");  // another screen of the same display
    EXPECT_TRUE(platform::WindowClassExists(cls));
    qputenv("DISPLAY", ":72");
    EXPECT_FALSE(platform::WindowClassExists(cls));
    EXPECT_FALSE(platform::PostMessageToClass(cls, 0x1410));
    platform::TMessageWindow other(cls);
    EXPECT_TRUE(other.Register());  // an agent of its own on the other display
    qunsetenv("DISPLAY");           // no display at all: still a name of its own
    EXPECT_FALSE(platform::WindowClassExists(cls));
    platform::TMessageWindow none(cls);
    EXPECT_TRUE(none.Register());
    EXPECT_TRUE(platform::WindowClassExists(cls));
    qputenv("DISPLAY", saved);
    if (!savedWayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", savedWayland);
}
