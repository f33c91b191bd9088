#pragma once
// The built Tovra4 program in a temporary installation laid out as dist/ is: <folder>/Tovra4
// (a copy of the built program), <folder>/Data/configuration.dat and
// <folder>/Language/English.ini, and the environment to run it on a test's own X server.
#include "core/DbController.h"
#include "core/DbTestFixture.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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

// Whether a pixel is within tolerance of a colour in each channel.
inline bool Near(QRgb got, QColor want, int tolerance = 48)
{
    return std::abs(qRed(got) - want.red()) <= tolerance && std::abs(qGreen(got) - want.green()) <= tolerance &&
           std::abs(qBlue(got) - want.blue()) <= tolerance;
}

}  // namespace kvtest
