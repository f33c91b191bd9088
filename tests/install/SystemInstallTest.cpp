// A system install (the programs in <prefix>/lib/kestrava-vurada, shared files in
// <prefix>/share/kestrava-vurada) put into a temporary root with DESTDIR, used by two users
// with homes of their own: each gets a configuration of their own from the installed template.
#include "StagedInstall.h"
#include "core/DbController.h"
#include "core/Schedule.h"
#include "core/tovraconst.h"
#include "support/PrivateXServer.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QByteArray Digest(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// One user of the machine: a home, the XDG folders in it, and the message scope that the
// programs of one user share (two users have two user ids).
struct User {
    explicit User(const QString& name) : name(name)
    {
        QDir().mkpath(Runtime());
        QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Home() const { return dir.path(); }
    QString Runtime() const { return dir.path() + "/run"; }
    QString Configuration() const { return Home() + "/.local/share/kestrava-vurada/Data/configuration.dat"; }
    QProcessEnvironment Environment(const QString& display) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* n : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(n));
        env.insert("DISPLAY", display);
        env.insert("HOME", Home());
        env.insert("XDG_CONFIG_HOME", Home() + "/.config");
        env.insert("XDG_DATA_HOME", Home() + "/.local/share");
        env.insert("XDG_RUNTIME_DIR", Runtime());
        env.insert("KESTRAVA_MESSENGER_SCOPE",
                   "install-" + name + "-" + QString::number(QCoreApplication::applicationPid()));
        return env;
    }
    QString name;
    QTemporaryDir dir;
};

void Stop(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

}  // namespace

class SystemInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_SERVICE(x.Unavailable());
        ASSERT_NO_FATAL_FAILURE(kvtest::InstallStaged(root.path(), "system", "/usr"));
    }
    QString Prefix() const { return root.path() + "/usr"; }
    QString Template() const { return Prefix() + "/share/kestrava-vurada/Data/configuration.dat"; }

    // Starts the agent for a user and waits until it is up (its configuration made, its
    // installation folder recorded), then ends it.
    void RunAgent(const User& user)
    {
        QProcess agent;
        agent.setProcessEnvironment(user.Environment(x.Display()));
        agent.setProcessChannelMode(QProcess::ForwardedChannels);
        agent.start(Prefix() + "/bin/Tovra4", {});
        ASSERT_TRUE(agent.waitForStarted(10000));
        const QString registry = user.Home() + "/.config/kestrava-vurada/registry.ini";
        EXPECT_TRUE(kvtest::WaitUntil(
            [&] {
                QFile f(registry);
                return f.open(QIODevice::ReadOnly) && f.readAll().toLower().contains("installedpath");
            },
            60000))
            << "the agent did not start for " << user.name.toStdString();
        Stop(agent);
    }

    // Whether a viewable window of the process is on the display (asked as a user's script would).
    bool WindowShown(qint64 pid) const
    {
        QProcess search;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x.Display());
        search.setProcessEnvironment(env);
        search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
        search.waitForFinished(10000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    }

    kvtest::PrivateXServer x{QStringLiteral("320x240x24")};
    QTemporaryDir root;
};

TEST_F(SystemInstall, EachUserGetsAConfigurationOfTheirOwnThatTheScreenSaverFinds)
{
    ASSERT_TRUE(QFileInfo(Prefix() + "/bin/Tovra4").isSymLink());
    ASSERT_TRUE(QFileInfo::exists(Template()));
    EXPECT_FALSE(QFileInfo::exists(Prefix() + "/lib/kestrava-vurada/Data")) << "no configuration beside the programs";
    const QByteArray pristine = Digest(Template());

    User a("a"), b("b");
    ASSERT_NO_FATAL_FAILURE(RunAgent(a));
    ASSERT_NO_FATAL_FAILURE(RunAgent(b));
    ASSERT_TRUE(QFileInfo::exists(a.Configuration()));
    ASSERT_TRUE(QFileInfo::exists(b.Configuration()));

    // The agent recorded where the programs are (not where the configuration is).
    QFile registry(a.Home() + "/.config/kestrava-vurada/registry.ini");
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(registry.readAll().contains((Prefix() + "/lib/kestrava-vurada").toUtf8()));

    // User a makes a random list and a schedule; b does not see them.
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = a.Home() + "/red.bmp";
    ASSERT_TRUE(red.save(picture, "BMP"));
    uint16_t sid = 0;
    {
        TDbController db(a.Configuration(), tovraconst::DbPassword);
        TRLItem item;
        item.Name = "Red";
        item.FormType = 3;
        item.Items.Add(picture);
        const uint16_t list = uint16_t(db.AddRandomList(item));
        TScheduleRecord r;
        r.sname = "Every day";
        r.RLs = {list};
        r.Picture.picbackground = "clBlack";
        r.Flash.flashbackground = "clBlack";
        sid = uint16_t(TSchedule::CreateForFile(a.Configuration(), tovraconst::DbPassword)->AddSchedule(r));
    }
    {
        TDbController db(b.Configuration(), tovraconst::DbPassword);
        EXPECT_TRUE(db.LoadRandomLists().isEmpty()) << "b sees a's list";
    }

    // a's screen saver shows a's list and, ended as a screen-saver daemon ends it, writes a's
    // schedule log.
    QProcess saver;
    saver.setProcessEnvironment(a.Environment(x.Display()));
    saver.setProcessChannelMode(QProcess::ForwardedChannels);
    saver.start(Prefix() + "/bin/TovraSaver.SCR", {"/s"});
    ASSERT_TRUE(saver.waitForStarted(10000));
    auto logRows = [&](const QString& file) {
        TDbHelper db(file, tovraconst::DbPassword);
        return VarAsInteger(
            db.OpenQuery("select count(*) as n from ScheduleLog where sid=?", {sid})->Fields("n").Value());
    };
    // The show has read its configuration once its window is up.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return WindowShown(saver.processId()); }, 60000)) << "no show window";
    saver.terminate();
    ASSERT_TRUE(saver.waitForFinished(30000));
    EXPECT_EQ(logRows(a.Configuration()), 1) << "the screen saver did not use a's configuration";
    EXPECT_EQ(logRows(b.Configuration()), 0);

    EXPECT_EQ(Digest(Template()), pristine) << "the template was changed";
    EXPECT_NE(Digest(a.Configuration()), Digest(b.Configuration()));
}
