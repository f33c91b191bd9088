// The main window's tray, hot keys and actions under the offscreen platform (the X parts on
// an X server of the test's own).
#include "AgentTestSupport.h"
#include "DialogHelpers.h"
#include "XProbe.h"
#include "agent/AgentStartup.h"
#include "agent/dialogs/fAbout.h"
#include "agent/dialogs/fHelp.h"
#include "agent/dialogs/fPreference.h"
#include "platform/system/Autostart.h"
#include "support/FakeLauncher.h"
#include "support/PrivateXServer.h"
#include "support/WaitUntil.h"
#include "ui_fMain.h"
#include "ui_fPreference.h"

#include <QDirIterator>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QUrlQuery>

using kvtest::AgentFixture;

namespace {

// Points the X parts of this process at a display for the life of the object.
class DisplayScope {
public:
    // Saves the current DISPLAY, points it at the given display, and restores the saved value when
    // destroyed.
    explicit DisplayScope(const QString& display) : old_(qgetenv("DISPLAY")) { qputenv("DISPLAY", display.toLatin1()); }
    ~DisplayScope() { qputenv("DISPLAY", old_); }

private:
    QByteArray old_;
};

// The modifiers that each preference key is registered with, as the expectations below show.
constexpr unsigned CtrlAlt = platform::HotKeyControl | platform::HotKeyAlt;

}  // namespace

class TrayActions : public AgentFixture {};

TEST_F(TrayActions, HotKeysComeFromThePreferenceAndGoWithTheWindow)
{
    // An empty execute key means no hot key, so only two are registered.
    MakeDb("UPDATE Preference SET activateHotKey='A', executeHotKey='', nextHotKey='(';");
    {
        TfrmMain w;
        ASSERT_EQ(hotKeys.registered.size(), 2);
        EXPECT_EQ(hotKeys.registered.value(w.ActivateHotKeyId), (kvtest::FakeHotKeys::Key{CtrlAlt, 'A'}));
        EXPECT_EQ(hotKeys.registered.value(w.NextHotKeyId), (kvtest::FakeHotKeys::Key{CtrlAlt, '('}));
        EXPECT_FALSE(hotKeys.registered.contains(w.ExecuteHotKeyId));
        EXPECT_TRUE(w.HotKeyRegistered(w.ActivateHotKeyId));
        EXPECT_FALSE(w.HotKeyRegistered(w.ExecuteHotKeyId));
    }
    // The window's destruction gives back every key it registered.
    EXPECT_TRUE(hotKeys.registered.isEmpty());
}

TEST_F(TrayActions, AKeyHeldByAnotherProgramIsNotRegistered)
{
    MakeDb("UPDATE Preference SET activateHotKey='A', executeHotKey='E', nextHotKey='N';");
    // The fake refuses 'E' as if another program held it; the other two keys are still registered.
    hotKeys.held.insert('E');
    TfrmMain w;
    EXPECT_TRUE(w.HotKeyRegistered(w.ActivateHotKeyId));
    EXPECT_FALSE(w.HotKeyRegistered(w.ExecuteHotKeyId));
    EXPECT_TRUE(w.HotKeyRegistered(w.NextHotKeyId));
}

TEST_F(TrayActions, TheActivateAndNextKeysShowTheWindowAndChangeTheWallpaper)
{
    kvtest::WritePicture(Pics() + "/one.bmp", Qt::red);
    MakeDb(kvtest::WallpaperListSql({Pics() + "/one.bmp"}) +
           "UPDATE Preference SET activateHotKey='A', executeHotKey='E', nextHotKey='N';");
    TfrmMain w;
    ASSERT_FALSE(w.isVisible());
    // The activate key shows the hidden window but does not change the wallpaper.
    hotKeys.Press(hotKeys.IdOf('A'));
    ASSERT_TRUE(kvtest::WaitFor([&] { return w.isVisible(); }, 5000));
    EXPECT_TRUE(w.Wallpaper.LastWallpaper.isEmpty());
    hotKeys.Press(hotKeys.IdOf('N'));
    // The next key sets the list's only picture and also stores it.
    ASSERT_TRUE(kvtest::WaitFor([&] { return w.Wallpaper.LastWallpaper == Pics() + "/one.bmp"; }, 5000))
        << w.Wallpaper.LastWallpaper.toStdString();
    EXPECT_EQ(StoredWallpaper().LastWallpaper, Pics() + "/one.bmp");
}

TEST_F(TrayActions, AConfirmedPreferenceMovesTheKeysAndTheAutostartEntryAtOnce)
{
    MakeDb("UPDATE Preference SET activateHotKey='A', executeHotKey='E', nextHotKey='N';");
    TfrmMain w;
    kvtest::WhenModal<TfrmPreference>([](TfrmPreference* d) {
        // Delete clears the old "N", and a typed 'm' is kept as "M".
        QTest::keyClick(d->ui->txtNext, Qt::Key_Delete);
        QTest::keyClick(d->ui->txtNext, 'm');
        d->ui->chkStartup->setChecked(true);
        d->ui->btOK->click();
    });
    w.ui->actPreference->trigger();
    EXPECT_EQ(hotKeys.IdOf('M'), w.NextHotKeyId);
    // An id of 0 means no key: the old next key was given back.
    EXPECT_EQ(hotKeys.IdOf('N'), 0);
    EXPECT_EQ(hotKeys.IdOf('A'), w.ActivateHotKeyId);
    EXPECT_EQ(w.Preference.nextHotKey, "M");
    EXPECT_TRUE(QFile::exists(platform::AutostartEntryPath(tovraLib::AutoRunId)));
    // Nothing is stored before the window closes.
    EXPECT_EQ(StoredPreference().nextHotKey, "N");

    // Cancel changes neither the keys nor the entry.
    kvtest::WhenModal<TfrmPreference>([](TfrmPreference* d) {
        QTest::keyClick(d->ui->txtNext, 'q');
        d->ui->chkStartup->setChecked(false);
        d->ui->btCancel->click();
    });
    w.ui->actPreference->trigger();
    EXPECT_EQ(hotKeys.IdOf('M'), w.NextHotKeyId);
    EXPECT_TRUE(QFile::exists(platform::AutostartEntryPath(tovraLib::AutoRunId)));
}

TEST_F(TrayActions, EveryActionButRestoreIsOnAtStart)
{
    MakeDb();
    TfrmMain w;
    // Only actions whose names start with "act" are checked, so other QActions in the window do
    // not count.
    for (QAction* a : w.findChildren<QAction*>()) {
        if (a->objectName().startsWith("act") && a != w.ui->actRestore)
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    }
    EXPECT_FALSE(w.ui->actRestore->isEnabled());
    EXPECT_EQ(w.windowRole(), "frmMain");
    // Picture-only tool buttons carry a name.
    for (QAction* a : w.ui->tbMain->actions())
        if (QWidget* b = w.ui->tbMain->widgetForAction(a); b && !a->isSeparator())
            EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
    EXPECT_EQ(w.ui->actHelp->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(w.ui->actPreference->shortcut(), QKeySequence(Qt::Key_F2));
}

TEST_F(TrayActions, HomepageAndEmailOpenThroughTheDesktop)
{
    MakeDb();
    kvtest::FakeLauncher launcher;
    TfrmMain w;
    w.ui->actHomepage->trigger();
    w.ui->actEmail->trigger();
    ASSERT_EQ(launcher.calls.size(), 2);
    EXPECT_EQ(launcher.calls[0].kind, kvtest::FakeLauncher::Call::Url);
    // The homepage opens as a URL through the desktop, not as a program start.
    EXPECT_EQ(QUrl(launcher.calls[0].program).scheme(), "https");
    const QUrl mail(launcher.calls[1].program);
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), SupportMailAddress);
    EXPECT_EQ(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded), "Give advice about Tovra");
}

TEST_F(TrayActions, TheMenuLookFollowsThePreference)
{
    for (int effect : {1, 0}) {
        // The database is rebuilt each round so each round's setting starts from scratch.
        QFile::remove(DbFile());
        MakeDb(QString("UPDATE Preference SET menuEffect=%1;").arg(effect));
        TfrmMain w;
        // Effect 1 turns on menu animation and styles the tray and language menus; 0 turns it off
        // and leaves both style sheets empty.
        EXPECT_EQ(QApplication::isEffectEnabled(Qt::UI_AnimateMenu), effect == 1);
        EXPECT_EQ(w.mnuTray->styleSheet().isEmpty(), effect == 0);
        EXPECT_EQ(w.findChild<QMenu*>("mnuLanguage")->styleSheet().isEmpty(), effect == 0);
    }
}

// Ink of an item's row as the menu draws it.
int InkOfRow(QMenu& menu, QAction* action)
{
    // Counts the pixels in the action's row that differ from a background sampled 2 pixels inside
    // the row's right edge at mid height, so heavier text gives a larger count.
    const QImage image = menu.grab().toImage();
    const QRect row = menu.actionGeometry(action);
    const QRgb background = image.pixel(row.right() - 2, row.center().y());
    int ink = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) ink += image.pixel(x, y) != background;
    return ink;
}

// The tray menu's default item ("Setting", run by a double click) is bold with either look.
TEST_F(TrayActions, TheTrayMenusDefaultItemIsBoldWithEitherLook)
{
    for (int effect : {1, 0}) {
        SCOPED_TRACE(effect);
        QFile::remove(DbFile());
        MakeDb(QString("UPDATE Preference SET menuEffect=%1;").arg(effect));
        TfrmMain w;
        QMenu& menu = *w.mnuTray;
        QAction* setting = w.findChild<QAction*>("mnuSetting");
        ASSERT_TRUE(setting);
        ASSERT_EQ(menu.defaultAction(), setting);
        menu.ensurePolished();
        menu.adjustSize();
        // The same row is measured twice, bold as the default action and plain after the default
        // is cleared.
        const int bold = InkOfRow(menu, setting);
        menu.setDefaultAction(nullptr);
        const int plain = InkOfRow(menu, setting);
        // Bold must exceed plain by more than a tenth: with 200 plain pixels, bold needs more than
        // 220.
        EXPECT_GT(bold, plain + plain / 10) << bold << " against " << plain;
    }
}

TEST_F(TrayActions, WithoutATrayTheWindowIsIconifiedNeverHidden)
{
    MakeDb("UPDATE Preference SET runtimes=3;");
    for (bool tray : {true, false}) {
        // Forces whether a system tray is reported, instead of asking the desktop.
        TfrmMain::SetTrayAvailableForTesting(tray);
        TAgent agent;
        ASSERT_TRUE(StartAgent(agent, {}));
        TfrmMain& w = *agent.frmMain;
        // With a tray the window starts hidden; without one it is shown, iconified.
        EXPECT_EQ(w.isVisible(), !tray) << tray;
        if (!tray)
            EXPECT_TRUE(w.isMinimized());
        w.WMShowAgent();
        ASSERT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isMinimized());
        w.ui->actMinimize->trigger();
        QTest::qWait(20);  // the tray's hide follows the state change
        EXPECT_EQ(w.isVisible(), !tray) << tray;
        EXPECT_EQ(w.isMinimized(), !tray) << tray;
    }
}

// Iconified for want of a tray at start, the window goes into a tray that comes later (a panel
// started after the agent); one that the user has shown meanwhile stays.
TEST_F(TrayActions, AWindowIconifiedForWantOfATrayGoesIntoATrayThatComesLater)
{
    MakeDb("UPDATE Preference SET runtimes=3;");
    for (bool shownByTheUser : {false, true}) {
        SCOPED_TRACE(shownByTheUser);
        TfrmMain::SetTrayAvailableForTesting(false);
        TAgent agent;
        ASSERT_TRUE(StartAgent(agent, {}));
        TfrmMain& w = *agent.frmMain;
        ASSERT_TRUE(w.isMinimized());
        if (shownByTheUser)
            w.WMShowAgent();
        TfrmMain::SetTrayAvailableForTesting(true);  // the panel starts
        // Gives the window's tray watch time to notice the new tray and act.
        QTest::qWait(2500);
        EXPECT_EQ(w.isVisible(), shownByTheUser);
        // In both cases the watch has stopped once the tray came.
        EXPECT_FALSE(w.TrayWatch.isActive());
    }
    // Clears the forced value so later tests see the real tray.
    TfrmMain::SetTrayAvailableForTesting(std::nullopt);
}

TEST_F(TrayActions, DisableScreensaverTwiceGivesTheUsersTimeoutBackAlsoAfterARestart)
{
    kvtest::PrivateXServer x(QStringLiteral("320x240x24"));
    // Skips the test when no private X server can be started.
    KV_REQUIRE_SERVICE(x.Unavailable());
    DisplayScope scope(x.Display());
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());
    // The user's own timeout, which disabling must give back.
    probe.SetScreenSaverTimeout(321);
    MakeDb();
    {
        TfrmMain w;
        EXPECT_EQ(w.TrayIconIndex(), 0);
        w.ui->actDisable->trigger();
        EXPECT_TRUE(w.ui->actDisable->isChecked());
        // Index 1 is the tray icon for a disabled screen saver; 0 is the normal one.
        EXPECT_EQ(w.TrayIconIndex(), 1);
        EXPECT_EQ(probe.ScreenSaverTimeout(), 0);
        w.ui->actDisable->trigger();
        EXPECT_FALSE(w.ui->actDisable->isChecked());
        EXPECT_EQ(w.TrayIconIndex(), 0);
        EXPECT_EQ(probe.ScreenSaverTimeout(), 321);
        w.ui->actDisable->trigger();  // off, and the agent ends so
    }
    // The window closed with the screen saver disabled, so the timeout stays 0.
    EXPECT_EQ(probe.ScreenSaverTimeout(), 0);
    TfrmMain again;
    EXPECT_FALSE(again.ui->actDisable->isChecked());  // the mark starts clear
    // The new window starts unchecked, so this first trigger turns the saver off again, and the
    // timeout stays 0.
    again.ui->actDisable->trigger();                  // off: already off, the kept timeout stays
    EXPECT_EQ(probe.ScreenSaverTimeout(), 0);
    again.ui->actDisable->trigger();  // on
    // The second window still gives back the user's 321 seconds from before the restart.
    EXPECT_EQ(probe.ScreenSaverTimeout(), 321);
}

TEST_F(TrayActions, ClearDesktopAndRestoreHideAndShowTheDesktopWindowAndSwap)
{
    kvtest::PrivateXServer x(QStringLiteral("320x240x24"));
    KV_REQUIRE_SERVICE(x.Unavailable());
    DisplayScope scope(x.Display());
    kvtest::XProbe probe(x.Display());
    ASSERT_TRUE(probe.IsOpen());
    MakeDb();
    TfrmMain w;
    // No desktop window: only the items swap.
    w.ui->actClearDesktop->trigger();
    // Clear Desktop and Restore are exclusive: each use disables the one used and enables the
    // other.
    EXPECT_FALSE(w.ui->actClearDesktop->isEnabled());
    EXPECT_TRUE(w.ui->actRestore->isEnabled());
    w.ui->actRestore->trigger();
    EXPECT_TRUE(w.ui->actClearDesktop->isEnabled());
    EXPECT_FALSE(w.ui->actRestore->isEnabled());

    // The probe makes a window that the agent treats as the desktop, mapped at once.
    const unsigned long desktop = probe.CreateDesktopWindow();
    ASSERT_TRUE(probe.IsMapped(desktop));
    w.ui->actClearDesktop->trigger();
    EXPECT_FALSE(probe.IsMapped(desktop));
    // The action is now disabled, so this trigger changes nothing.
    w.ui->actClearDesktop->trigger();  // disabled: nothing
    EXPECT_FALSE(w.ui->actClearDesktop->isEnabled());
    w.ui->actRestore->trigger();
    EXPECT_TRUE(probe.IsMapped(desktop));
}

TEST_F(TrayActions, HelpOpensTheGuideAndEveryLinkOfItsPagesLeadsToAPage)
{
    const QString folder = QStringLiteral(KV_SOURCE_DIR "/data/Help");
    // Points help at the guide in the source tree; it is set back to empty at the end.
    SetHelpFolderForTesting(folder);
    MakeDb();
    TfrmMain w;
    w.ui->actHelp->trigger();
    TfrmHelp* help = nullptr;
    // Help is found among the visible top-level windows.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<TfrmHelp*>(top))
            help = qobject_cast<TfrmHelp*>(top);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->windowRole(), "frmHelp");
    EXPECT_EQ(help->browser->documentTitle(), "Kestrava Vurada Help");
    EXPECT_TRUE(QFile::exists(folder + "/wizard.html"));
    EXPECT_TRUE(QFile::exists(folder + "/screensaver.html"));

    // Captures href values with no '#' or ':', so links with an anchor or a scheme are not matched
    // and only local pages are checked.
    const QRegularExpression link("href=\"([^\"#:]+)\"");
    QDirIterator pages(folder, {"*.html"});
    int count = 0;
    while (pages.hasNext()) {
        const QString page = pages.next();
        ++count;
        const QString html = QString::fromUtf8(kvtest::ReadAll(page));
        EXPECT_TRUE(html.contains("<title>")) << page.toStdString();
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(QFile::exists(folder + "/" + target)) << page.toStdString() << " -> " << target.toStdString();
        }
    }
    // Guards against an empty or misread folder, which would pass the loop checks trivially.
    EXPECT_GE(count, 12);
    help->close();
    SetHelpFolderForTesting(QString());
}
