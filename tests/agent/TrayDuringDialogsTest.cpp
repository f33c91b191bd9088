// The installed agent under openbox with a tray host (trayer): while one of its dialogs is
// open, a right click on its tray icon opens the tray menu, and the chosen item does its work,
// driven by real input through xdotool.
#include "AgentInstall.h"
#include "AgentTestSupport.h"
#include "XProbe.h"
#include "core/DbController.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"

#include <functional>

namespace {

// What is done on the tray icon: an item of its menu, or a double click (the menu's Setting).
enum class TrayItem { Setting, NextWallpaper, Close, DoubleClick };

struct DialogCase {
    const char* name;
    bool firstRun;            // the wizard opens at start
    QStringList openKeys;     // typed in the main window to open the dialog
    QStringList moreKeys;     // typed in the dialog: a box over it
    const char* dialogTitle;  // the window that must be open when the tray is used
    TrayItem item;
    QStringList answerKeys;  // typed in the question that the item asks, if any
};

void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name;
}

const QString AgentTitle = QStringLiteral("Kestrava Vurada");

class TrayDuringDialogs : public kvtest::AgentOnItsOwnScreen, public ::testing::WithParamInterface<DialogCase> {
protected:
    void TearDown() override
    {
        kvtest::AgentOnItsOwnScreen::TearDown();
        kvtest::StopAgent(tray);
    }

    // Clicks on the tray icon (a right click: button 3; a double click: repeat 2) until done.
    bool ClickTrayIconUntil(kvtest::XProbe& probe, qint64 pid, const QStringList& click,
                            const std::function<bool()>& done)
    {
        std::optional<QPoint> icon;
        if (!kvtest::WaitUntil([&] { return (icon = probe.TrayIconCentre(pid)).has_value(); }, 20000))
            return false;
        for (int attempt = 0; attempt < 4; ++attempt) {
            Xdo(QStringList{"mousemove", QString::number(icon->x()), QString::number(icon->y()), "click"} + click);
            if (kvtest::WaitUntil(done, 5000))
                return true;
        }
        return false;
    }

    QString ActiveWindow()
    {
        QString id;
        Xdo({"getactivewindow"}, &id);
        return id;
    }

    QProcess tray;
};

TEST_P(TrayDuringDialogs, TheTrayIconAnswersAndTheItemDoesItsWork)
{
    const DialogCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(kvtest::StartTrayHost(tray, x.Display()));
    if (IsSkipped())
        return;
    kvtest::AgentInstall install("");
    kvtest::WritePicture(install.Pics() + "/a.bmp", Qt::red);
    kvtest::WritePicture(install.Pics() + "/b.bmp", Qt::green);
    const int runtimes = c.firstRun ? 0 : 1;
    install.SetUpDatabase(kvtest::WallpaperListSql({install.Pics() + "/a.bmp", install.Pics() + "/b.bmp"}) +
                          QStringLiteral("UPDATE Preference SET runtimes=%1;").arg(runtimes) +
                          "UPDATE Wallpaper SET Activate=0, RandomType=0, LastWallpaper='';");
    ASSERT_NO_FATAL_FAILURE(Start(install, c.firstRun ? QStringList() : QStringList{"-nominimize"}));
    const qint64 pid = agent.processId();
    if (!c.openKeys.isEmpty()) {
        ASSERT_FALSE(WaitForWindow(AgentTitle).isEmpty());
        ASSERT_TRUE(Keys(c.openKeys));
    }
    QString dialog = WaitForWindow(c.dialogTitle);
    ASSERT_FALSE(dialog.isEmpty()) << c.dialogTitle;
    if (!c.moreKeys.isEmpty()) {
        ASSERT_TRUE(Keys(c.moreKeys));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return ActiveWindow() != dialog; }, 20000));
        dialog = ActiveWindow();
    }

    kvtest::XProbe probe(x.Display());
    if (c.item == TrayItem::Setting || c.item == TrayItem::DoubleClick) {
        // Put the agent's windows away: Setting brings them back, the dialog in front.
        ASSERT_TRUE(Xdo({"windowminimize", "--sync", dialog}));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return ActiveWindow() != dialog; }, 10000));
    }
    if (c.item == TrayItem::DoubleClick) {
        EXPECT_TRUE(ClickTrayIconUntil(probe, pid, {"--repeat", "2", "--delay", "80", "1"},
                                       [&] { return ActiveWindow() == dialog; }))
            << "no answer to a double click while " << c.dialogTitle << " is open";
        EXPECT_TRUE(probe.ProcessWindowViewable(pid, "frmMain"));
    } else {
        ASSERT_TRUE(ClickTrayIconUntil(probe, pid, {"3"}, [&] { return probe.ProcessWindowViewable(pid, "mnuTray"); }))
            << "no tray menu while " << c.dialogTitle << " is open";
    }

    switch (c.item) {
        case TrayItem::DoubleClick:
            break;
        case TrayItem::Setting:
            ASSERT_TRUE(Keys({"Down", "Return"}));
            EXPECT_TRUE(kvtest::WaitUntil([&] { return ActiveWindow() == dialog; }, 15000));
            EXPECT_TRUE(probe.ProcessWindowViewable(pid, "frmMain"));
            break;
        case TrayItem::NextWallpaper:
            // Desktop > Next Wallpaper: the first picture of the list.
            ASSERT_TRUE(Keys({"Down", "Down", "Down", "Down", "Right", "Down", "Return"}));
            EXPECT_TRUE(kvtest::WaitUntil(
                [&] { return install.StoredWallpaper().LastWallpaper == install.Pics() + "/a.bmp"; }, 15000));
            EXPECT_EQ(ActiveWindow(), dialog);  // the dialog is still open
            break;
        case TrayItem::Close: {
            // The dialogs close as by their close boxes, then the agent, keeping its preference.
            ASSERT_TRUE(Keys({"Up", "Return"}));
            if (!c.answerKeys.isEmpty()) {
                const QString question = WaitForWindow("Confirm");
                ASSERT_FALSE(question.isEmpty());
                ASSERT_TRUE(Keys(c.answerKeys));
            }
            ASSERT_TRUE(agent.waitForFinished(20000));
            EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(agent.exitCode(), 0);
            TDbController db(install.Database(), tovraconst::DbPassword);
            EXPECT_EQ(db.LoadPreference().runtimes, runtimes + 1);
            break;
        }
    }
    if (c.item != TrayItem::Close) {
        EXPECT_EQ(agent.state(), QProcess::Running);
        EXPECT_TRUE(probe.ProcessWindowViewable(pid));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, TrayDuringDialogs,
    ::testing::Values(DialogCase{"Preference", false, {"F2"}, {}, "Preference", TrayItem::NextWallpaper},
                      DialogCase{"PreferenceDoubleClick", false, {"F2"}, {}, "Preference", TrayItem::DoubleClick},
                      DialogCase{"Wizard", true, {}, {}, "Wizard", TrayItem::Close},
                      DialogCase{"RandomListEditor",
                                 false,
                                 {"alt+v", "Down", "Return", "alt+c", "Up", "Return"},
                                 {},
                                 "Picture RandomList Editor",
                                 TrayItem::Setting},
                      DialogCase{"ScheduleEditor",
                                 false,
                                 {"alt+v", "Down", "Down", "Return", "alt+c"},
                                 {},
                                 "Schedule Editor",
                                 TrayItem::Close},
                      // Saving a list without files: the warning box over the editor. Close closes the box, then
                      // the editor, which asks whether to save its changes first.
                      DialogCase{"WarningOverChangedEditor",
                                 false,
                                 {"alt+v", "Down", "Return", "alt+c", "Up", "Return"},
                                 {"x", "alt+s"},
                                 "Picture RandomList Editor",
                                 TrayItem::Close,
                                 {"alt+n"}}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace
