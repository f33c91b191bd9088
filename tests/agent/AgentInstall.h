#pragma once
// The built Tovra4 program in a temporary installation laid out as dist/ is: <folder>/Tovra4
// (a copy of the built program) with its modules, <folder>/Data/configuration.dat and
// <folder>/Language/English.ini, and the environment to run it on a test's own X server.
#include "XProbe.h"
#include "core/DbController.h"
#include "core/DbTestFixture.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdlib>

namespace kvtest {

// A temporary installation of the agent.
class AgentInstall {
public:
    explicit AgentInstall(const QString& extraSql)
    {
        QDir(dir_.path()).mkpath("Data");
        QDir(dir_.path()).mkpath("Language");
        QDir(dir_.path()).mkpath("pics");
        EXPECT_TRUE(QFile::copy(kvtest::ProgramPath("Tovra4"), Program()));
        QFile::setPermissions(Program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char* module : {"libkvflash.so", "libkvsound.so"})
            EXPECT_TRUE(QFile::copy(kvtest::ProgramPath(module), dir_.path() + "/" + module));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/Language/English.ini"),
                                dir_.path() + "/Language/English.ini"));
        SetUpDatabase(extraSql);
    }
    QString Folder() const { return dir_.path(); }
    QString Program() const { return dir_.path() + "/Tovra4"; }
    QString Database() const { return dir_.path() + "/Data/configuration.dat"; }
    QString Pics() const { return dir_.path() + "/pics"; }
    void SetUpDatabase(const QString& extraSql)
    {
        QFile::remove(Database());
        kvtest::MakeDatabase(Database(), tovraconst::DbPassword, extraSql);
    }
    TWallpaper StoredWallpaper() const
    {
        TDbController db(Database(), tovraconst::DbPassword);
        return db.LoadWallpaper();
    }

private:
    QTemporaryDir dir_;
};

// The agent's environment: the test's home, the private display, no desktop session whose
// settings the wallpaper would also go to.
inline QProcessEnvironment AgentEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Ends a started agent (it has no command for that from outside but the window's close).
inline void StopAgent(QProcess& agent)
{
    if (agent.state() == QProcess::NotRunning)
        return;
    agent.terminate();
    if (!agent.waitForFinished(5000)) {
        agent.kill();
        agent.waitForFinished(5000);
    }
}

// Runs xdotool on the display; its output goes to output when given. True when it succeeded.
inline bool Xdotool(const QString& display, const QStringList& arguments, QString* output = nullptr)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    tool.setProcessEnvironment(env);
    tool.start("xdotool", arguments);
    if (!tool.waitForFinished(30000))
        return false;
    if (output)
        *output = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Starts a tray host (trayer) on the display; it is ready when it holds the tray selection.
// Without trayer the test is skipped (failed under CI).
inline void StartTrayHost(QProcess& tray, const QString& display)
{
    KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("trayer").isEmpty() ? "trayer is not installed" : "");
    tray.setProcessEnvironment(AgentEnvironment(display));
    tray.start("trayer", {"--edge", "bottom", "--widthtype", "pixel", "--width", "120"});
    ASSERT_TRUE(tray.waitForStarted(5000));
    XProbe probe(display);
    ASSERT_TRUE(WaitUntil([&] { return probe.SelectionOwned("_NET_SYSTEM_TRAY_S0"); }, 15000));
}

// Whether a pixel is within tolerance of a colour in each channel.
inline bool Near(QRgb got, QColor want, int tolerance = 48)
{
    return std::abs(qRed(got) - want.red()) <= tolerance && std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

// The installed agent on an X server of the test's own with openbox, driven by real input
// through xdotool, with the test's own home and window classes.
class AgentOnItsOwnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(x.Unavailable());
        KV_REQUIRE_SERVICE(x.StartWindowManager() ? QString() : x.Unavailable());
        KV_REQUIRE_SERVICE(QStandardPaths::findExecutable("xdotool").isEmpty() ? "xdotool is not installed" : "");
        qputenv("KESTRAVA_MESSENGER_SCOPE", "screen-" + QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    }
    void TearDown() override
    {
        StopAgent(agent);
        qunsetenv("KESTRAVA_MESSENGER_SCOPE");
    }

    bool Xdo(const QStringList& args, QString* out = nullptr) { return Xdotool(x.Display(), args, out); }
    bool Keys(const QStringList& keys) { return Xdo(QStringList{"key", "--delay", "80"} + keys); }
    bool Type(const QString& text) { return Xdo({"type", "--delay", "30", text}); }

    // The id of the visible window with this title (or this title and more after a blank),
    // once it is there and has the focus; empty when it does not come.
    QString WaitForWindow(const QString& title)
    {
        QString id;
        const bool found = WaitUntil(
            [&] {
                QString out;
                if (!Xdo({"search", "--onlyvisible", "--name", "^" + title + "($| )"}, &out) || out.isEmpty())
                    return false;
                id = out.split('\n').last();
                QString focused;
                Xdo({"getwindowfocus"}, &focused);
                if (focused != id)
                    Xdo({"windowactivate", id});
                return focused == id;
            },
            30000);
        return found ? id : QString();
    }

    bool WindowGone(const QString& title)
    {
        return WaitUntil(
            [&] {
                QString out;
                return !Xdo({"search", "--onlyvisible", "--name", "^" + title + "($| )"}, &out) || out.isEmpty();
            },
            20000);
    }

    // Starts the installed agent with these arguments.
    void Start(const AgentInstall& install, const QStringList& arguments)
    {
        agent.setProcessEnvironment(AgentEnvironment(x.Display()));
        agent.start(install.Program(), arguments);
        ASSERT_TRUE(agent.waitForStarted(5000));
    }

    TempHome home;
    PrivateXServer x{QStringLiteral("1024x768x24")};
    QProcess agent;
};

}  // namespace kvtest
