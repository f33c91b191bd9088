// The main window under the offscreen platform: model, language menu, tips, panels, closing.
#include "AgentTestSupport.h"
#include "agent/AgentStartup.h"
#include "agent/MarqueePane.h"
#include "agent/dialogs/fPictureRandomListEditor.h"
#include "agent/fMain.h"
#include "agent/panels/PanelForm.h"
#include "core/strLib.h"
#include "support/FullDiskVfs.h"
#include "ui_fMain.h"
#include "ui_fRandomListEditor.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using kvtest::AgentFixture;

namespace {

// A panel that counts its show and hide handling and its refreshes.
class CountingPanel : public TPanelForm {
public:
    explicit CountingPanel(const QString& name)
    {
        setObjectName(name);
        label = new QLabel(QStringLiteral("Welcome"), this);
        label->setObjectName(QStringLiteral("labWelcomeTitle"));
    }
    int shows = 0, hides = 0, refreshes = 0;
    QLabel* label;
    void RefreshView() override { ++refreshes; }

protected:
    void FormShow() override { ++shows; }
    void FormHide() override { ++hides; }
};

template <typename T = QAction>
T* Find(TfrmMain& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
}

QStringList MenuNames(QMenu* menu)
{
    QStringList names;
    for (QAction* a : menu->actions()) names << a->data().toString();
    return names;
}

QStringList CheckedNames(QMenu* menu)
{
    QStringList names;
    for (QAction* a : menu->actions())
        if (a->isChecked())
            names << a->data().toString();
    return names;
}

QAction* LanguageItem(TfrmMain& w, const QString& name)
{
    for (QAction* a : Find<QMenu>(w, "mnuLanguage")->actions())
        if (a->data().toString() == name)
            return a;
    return nullptr;
}

}  // namespace

class MainWindow : public AgentFixture {};

TEST_F(MainWindow, LoadsTheModelAndSetsItselfUp)
{
    MakeDb(kvtest::WallpaperListSql({"/nowhere/a.jpg"}) +
           "INSERT INTO MusicList (orderid, filename) VALUES (0, '/m/one.mp3'), (1, '/m/two.mp3');");
    TfrmMain w;
    ASSERT_TRUE(w.ModelLoaded());
    EXPECT_TRUE(boxes.shown.isEmpty());
    ASSERT_EQ(w.RandomLists.size(), 1);
    EXPECT_EQ(w.RandomLists[0].Name, "Pics");
    EXPECT_EQ(w.MusicList, QStringList({"/m/one.mp3", "/m/two.mp3"}));
    EXPECT_EQ(w.Wallpaper.WallpaperRLs, TWallpaperRLs({1}));
    EXPECT_EQ(w.Preference.selectedlanguage, "English");
    ASSERT_TRUE(w.WallpaperPicker);
    EXPECT_EQ(w.WallpaperPicker->RandomLists, &w.RandomLists);
    EXPECT_EQ(w.windowTitle(), "Kestrava Vurada");
    EXPECT_EQ(w.ssMarquee->Caption(), "Kestrava Vurada V4.20");
    EXPECT_EQ(w.size(), QSize(607, 420));
    // Activate is off in a new installation: no timer, no change; the last wallpaper is shown
    // again where nothing else does.
    EXPECT_FALSE(w.TimerPaper.isActive());
    EXPECT_FALSE(Find<QAction>(w, "actActivate")->isChecked());
    EXPECT_EQ(desktop.calls, QStringList({"ShowStoredWallpaper"}));
    EXPECT_EQ(platform::Registry::ReadString(tovraLib::InstalledPathKey, tovraLib::InstalledPathValue), install.path());
}

TEST_F(MainWindow, AModelThatCannotBeLoadedIsReportedAndNothingElseRuns)
{
    // No database file.
    TfrmMain w;
    EXPECT_FALSE(w.ModelLoaded());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].kind, msgLib::BoxKind::Warning);
    EXPECT_EQ(boxes.shown[0].text, "Cannot find the file \r\n" + DbFile());
    EXPECT_FALSE(w.WallpaperPicker);
    EXPECT_TRUE(w.LanguageNames.isEmpty());
    // Closing saves nothing (and creates no database).
    w.close();
    EXPECT_FALSE(QFile::exists(DbFile()));
}

TEST_F(MainWindow, LanguageMenuListsThePacksAndChecksTheStoredLanguage)
{
    CopyPack("English");
    CopyPack("Deutsch");
    MakeDb("UPDATE Preference SET selectedlanguage='Deutsch', runtimes=3;");
    TfrmMain w;
    ASSERT_TRUE(w.ModelLoaded());
    EXPECT_TRUE(Find<QMenu>(w, "mnuLanguage")->isEnabled());
    QStringList names = MenuNames(Find<QMenu>(w, "mnuLanguage"));
    names.sort();
    EXPECT_EQ(names, QStringList({"Deutsch", "English"}));
    for (int i = 0; i < Find<QMenu>(w, "mnuLanguage")->actions().size(); ++i)
        EXPECT_EQ(Find<QMenu>(w, "mnuLanguage")->actions()[i]->objectName(), QStringLiteral("mnuLanguage%1").arg(i));
    EXPECT_EQ(CheckedNames(Find<QMenu>(w, "mnuLanguage")), QStringList({"Deutsch"}));
    EXPECT_EQ(CurrentLanguage, "Deutsch");
    EXPECT_EQ(Find<QAction>(w, "actExit")->text(), "&Beenden");
    EXPECT_EQ(w.Tips.size(), 11);
    EXPECT_TRUE(w.Tips.contains(Find<QLabel>(w, "labTips")->text()));
    EXPECT_TRUE(Find<QWidget>(w, "btNextTips")->isEnabled());

    LanguageItem(w, "English")->trigger();
    EXPECT_EQ(CurrentLanguage, "English");
    EXPECT_EQ(CheckedNames(Find<QMenu>(w, "mnuLanguage")), QStringList({"English"}));
    EXPECT_EQ(Find<QAction>(w, "actExit")->text(), "E&xit");
    EXPECT_EQ(w.Tips.first(), "Double-click the tray icon to open the agent window.");
    EXPECT_TRUE(w.Tips.contains(Find<QLabel>(w, "labTips")->text()));
    // Choosing the checked item again keeps it checked.
    LanguageItem(w, "English")->trigger();
    EXPECT_EQ(CheckedNames(Find<QMenu>(w, "mnuLanguage")), QStringList({"English"}));
}

TEST_F(MainWindow, WithoutPacksTheMenuIsOffAndThereAreNoTips)
{
    MakeDb();
    TfrmMain w;
    ASSERT_TRUE(w.ModelLoaded());
    EXPECT_FALSE(Find<QMenu>(w, "mnuLanguage")->isEnabled());
    EXPECT_TRUE(Find<QMenu>(w, "mnuLanguage")->actions().isEmpty());
    EXPECT_EQ(Find<QLabel>(w, "labTips")->text(), "There is no Tips in this language pack.");
    EXPECT_FALSE(Find<QWidget>(w, "btNextTips")->isEnabled());
    EXPECT_FALSE(Find<QWidget>(w, "btPrevTips")->isEnabled());
}

TEST_F(MainWindow, AStoredLanguageWithoutPackChecksNothingAndKeepsTheBuiltInTexts)
{
    CopyPack("Deutsch");
    MakeDb("UPDATE Preference SET selectedlanguage='Klingon';");
    TfrmMain w;
    EXPECT_EQ(CurrentLanguage, "Klingon");
    EXPECT_TRUE(CheckedNames(Find<QMenu>(w, "mnuLanguage")).isEmpty());
    EXPECT_EQ(Find<QAction>(w, "actExit")->text(), "E&xit");
    EXPECT_EQ(Find<QLabel>(w, "labTips")->text(), "There is no Tips in this language pack.");
}

TEST_F(MainWindow, TipButtonsFollowThePackAndNeverWrap)
{
    WritePack("Three", "[Tips]\n0=first\n1=second\n2=third\n");
    WritePack("None", "[Translations]\nactExit.Caption=Leave\n");
    MakeDb("UPDATE Preference SET selectedlanguage='Three';");
    TfrmMain w;
    ASSERT_EQ(w.Tips, QStringList({"first", "second", "third"}));

    w.TipIndex = 2;
    w.btNextTipsClick();
    EXPECT_EQ(w.TipIndex, 2);
    w.TipIndex = 0;
    w.btPrevTipsClick();
    EXPECT_EQ(w.TipIndex, 0);
    w.btNextTipsClick();
    EXPECT_EQ(w.TipIndex, 1);
    EXPECT_EQ(Find<QLabel>(w, "labTips")->text(), "second");
    w.btPrevTipsClick();
    EXPECT_EQ(Find<QLabel>(w, "labTips")->text(), "first");

    LanguageItem(w, "None")->trigger();
    EXPECT_EQ(Find<QLabel>(w, "labTips")->text(), "There is no Tips in this language pack.");
    EXPECT_FALSE(Find<QWidget>(w, "btNextTips")->isEnabled());
    EXPECT_FALSE(Find<QWidget>(w, "btPrevTips")->isEnabled());
    LanguageItem(w, "Three")->trigger();
    EXPECT_TRUE(Find<QWidget>(w, "btNextTips")->isEnabled());
    EXPECT_TRUE(Find<QWidget>(w, "btPrevTips")->isEnabled());
    EXPECT_TRUE(w.Tips.contains(Find<QLabel>(w, "labTips")->text()));
}

TEST_F(MainWindow, ClosingStoresSizeLanguageAndTheRunCount)
{
    CopyPack("Deutsch");
    struct Row {
        int stored, want;
    } rows[] = {{3, 4}, {0, 1}, {65535, 0}};
    for (const Row& r : rows) {
        QFile::remove(DbFile());
        MakeDb(QStringLiteral("UPDATE Preference SET runtimes=%1, Width=900, Height=700;").arg(r.stored));
        TfrmMain w;
        ASSERT_TRUE(w.ModelLoaded());
        EXPECT_EQ(w.size(), QSize(607, 420));  // the stored size is not applied
        LanguageItem(w, "Deutsch")->trigger();
        w.resize(640, 450);
        QSignalSpy closed(&w, &TfrmMain::closed);
        w.close();
        EXPECT_EQ(closed.count(), 1);
        const TPreference p = StoredPreference();
        EXPECT_EQ(p.runtimes, r.want) << r.stored;
        EXPECT_EQ(p.selectedlanguage, "Deutsch");
        EXPECT_EQ(p.Width, w.width());
        EXPECT_EQ(p.Height, w.height());
        EXPECT_EQ(QSize(p.Width, p.Height), w.size());
    }
}

// A set-up that fails after the model was loaded (here: the schedules cannot be read) leaves
// the stored language as it was when the window closes.
TEST_F(MainWindow, AFailedSetUpKeepsTheStoredLanguage)
{
    CopyPack("Deutsch");
    MakeDb("UPDATE Preference SET selectedlanguage='Deutsch'; DROP VIEW vSchedule;");
    TfrmMain w;
    ASSERT_TRUE(w.ModelLoaded());
    ASSERT_EQ(boxes.shown.size(), 1);  // the failed step
    w.close();
    EXPECT_EQ(StoredPreference().selectedlanguage, "Deutsch");
}

// A close whose save fails tells why: in a warning box when the user closed the window, on
// stderr when the session ends the program (no one is there to answer a box, which would hold the
// end up).
TEST_F(MainWindow, AFailedSaveOnCloseIsReportedInABoxOrOnStderr)
{
    const struct {
        const char* what;
        std::function<void(TfrmMain&)> close;
        bool inABox;
    } closes[] = {
        {"Exit from the menu", [](TfrmMain& w) { Find(w, "actExit")->trigger(); }, true},
        {"the window's close box", [](TfrmMain& w) { w.close(); }, true},
        {"SIGTERM at log-out", [](TfrmMain& w) { w.CloseAtSessionEnd(); }, false},
        {"the display went away", [](TfrmMain& w) { w.KeepOnLostDisplay(); }, false},
    };
    const struct {
        const char* what;
        bool fileGone;  // else the disk is full
    } failures[] = {{"a full disk", false}, {"the file gone", true}};
    for (const auto& failure : failures) {
        for (const auto& c : closes) {
            SCOPED_TRACE(std::string(c.what) + ", " + failure.what);
            QFile::remove(DbFile());
            MakeDb();
            TfrmMain w;
            ASSERT_TRUE(w.ModelLoaded());
            boxes.shown.clear();
            kvtest::FullDiskVfs disk(0);
            if (failure.fileGone)
                ASSERT_TRUE(QFile::remove(DbFile()));
            const QString error =
                failure.fileGone ? "Cannot find the file \r\n" + DbFile() : QString("database or disk is full");
            kvtest::CapturedStderr err;
            c.close(w);
            const QString written = err.Text();
            if (c.inABox) {
                ASSERT_EQ(boxes.shown.size(), 1);
                EXPECT_EQ(boxes.shown[0].kind, msgLib::BoxKind::Warning);
                EXPECT_EQ(boxes.shown[0].text, error);
                EXPECT_FALSE(written.contains(error));
            } else {
                EXPECT_TRUE(boxes.shown.isEmpty());
                EXPECT_TRUE(written.contains(error)) << written.toStdString();
            }
        }
    }
}

// The session ends the agent while the box of a failed save at close waits: the box goes and
// the agent ends.
TEST_F(MainWindow, TheSessionEndingTakesTheBoxOfAFailedSaveAway)
{
    MakeDb();
    TfrmMain w;
    ASSERT_TRUE(w.ModelLoaded());
    kvtest::FullDiskVfs disk(0);
    msgLib::MessageBoxService* fake = msgLib::SetMessageBoxService(nullptr);  // the real box
    const auto restore = qScopeGuard([fake] { msgLib::SetMessageBoxService(fake); });
    bool boxSeen = false, leftOpen = false;
    QTimer session;
    QDeadlineTimer deadline(20000);
    QObject::connect(&session, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box && deadline.hasExpired()) {
            leftOpen = true;  // the test ends it itself rather than hang
            box->close();
        } else if (qobject_cast<QMessageBox*>(box) && !boxSeen) {
            boxSeen = true;
            w.CloseAtSessionEnd();  // SIGTERM
        }
    });
    session.start(20);
    QSignalSpy closed(&w, &TfrmMain::closed);
    Find(w, "actExit")->trigger();
    EXPECT_TRUE(boxSeen);
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindow, ShowPanelRunsTheHideAndShowHandlingOnce)
{
    MakeDb();
    TfrmMain w;
    w.show();
    auto* wallpaper = new CountingPanel("frmWallpaper");
    auto* music = new CountingPanel("frmMusic");
    auto* welcome = new CountingPanel("frmWelcome");
    w.SetPanel(TfrmMain::piWallpaper, wallpaper);
    w.SetPanel(TfrmMain::piMusic, music);
    w.SetPanel(TfrmMain::piWelcome, welcome);

    Find<QAction>(w, "actWallpaper")->trigger();
    EXPECT_EQ(w.CurrentPanel, wallpaper);
    EXPECT_EQ(wallpaper->parentWidget(), Find<QWidget>(w, "palMain"));
    EXPECT_TRUE(wallpaper->isVisible());
    EXPECT_EQ(wallpaper->shows, 1);
    EXPECT_EQ(wallpaper->hides, 0);
    EXPECT_EQ(wallpaper->refreshes, 0);

    Find<QAction>(w, "actMusic")->trigger();
    EXPECT_EQ(w.CurrentPanel, music);
    EXPECT_EQ(wallpaper->hides, 0);  // stays beneath the music panel
    EXPECT_TRUE(wallpaper->Showing());

    // The main window going to the tray and back is no hide of a panel.
    w.hide();
    w.WMShowAgent();
    EXPECT_EQ(wallpaper->hides, 0);
    EXPECT_EQ(music->hides, 0);

    Find<QAction>(w, "actWallpaper")->trigger();
    EXPECT_EQ(wallpaper->hides, 1);
    EXPECT_EQ(wallpaper->shows, 2);
    EXPECT_EQ(music->hides, 0);

    Find<QAction>(w, "actWelcome")->trigger();
    EXPECT_EQ(welcome->shows, 1);
    EXPECT_EQ(welcome->refreshes, 1);
    EXPECT_EQ(wallpaper->refreshes, 0);

    // A panel that was not made: nothing is shown.
    Find<QAction>(w, "actSchedule")->trigger();
    EXPECT_EQ(w.CurrentPanel, nullptr);
    EXPECT_EQ(welcome->hides, 0);
}

TEST_F(MainWindow, ALanguageSwitchTranslatesTheMainWindowAndTheCurrentPanelOnly)
{
    CopyPack("English");
    CopyPack("Deutsch");
    MakeDb();
    TfrmMain w;
    auto* first = new CountingPanel("frmFirst");
    auto* current = new CountingPanel("frmCurrent");
    w.SetPanel(TfrmMain::piWelcome, first);
    w.SetPanel(TfrmMain::piRandomList, current);
    Find<QAction>(w, "actWelcome")->trigger();
    Find<QAction>(w, "actRandomList")->trigger();
    ASSERT_EQ(w.CurrentPanel, current);

    LanguageItem(w, "Deutsch")->trigger();
    EXPECT_EQ(Find<QAction>(w, "actExit")->text(), "&Beenden");
    EXPECT_EQ(current->label->text(), "Willkommen");
    EXPECT_EQ(first->label->text(), "Welcome");
    // The other panel takes the language when it is next shown.
    Find<QAction>(w, "actWelcome")->trigger();
    EXPECT_EQ(first->label->text(), "Willkommen");
}

// A menu item bound to an action takes its own caption and hint from the pack; the action and
// its tool button keep theirs. The item still runs the action and shows its state, and without a
// key of its own it shows the action's texts again.
TEST_F(MainWindow, MenuItemsTakeTheirOwnPackTextsAndStillFollowTheirActions)
{
    WritePack("Menus",
              "[Translations]\n"
              "mnuExit.Caption=MENU-EXIT\n"
              "mnuSetting.Caption=MENU-SETTING\n"
              "Close1.Caption=MENU-CLOSE1\n"
              "Close1.Hint=MENU-CLOSE1-HINT\n"
              "mnuViewFileName.Caption=MENU-VIEW-NAME\n"
              "actActivate.Caption=ACT-ACTIVATE\n");
    WritePack("Plain", "[Translations]\nactExit.Caption=ACT-EXIT\n");
    MakeDb("UPDATE Preference SET selectedlanguage='Menus';");
    TfrmMain w;
    TfrmPictureRandomListEditor e;
    e.show();  // translates itself as it shows
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));

    struct Row {
        QWidget* window;
        const char* item;
        QAction* action;
        QString caption, hint;
    } rows[] = {
        {&w, "mnuExit", w.ui->actExit, "MENU-EXIT", "Exit Kestrava Vurada"},
        {&w, "mnuSetting", w.ui->actSetting, "MENU-SETTING", "Activate the agent window"},
        {&w, "Close1", w.ui->actClose, "MENU-CLOSE1", "MENU-CLOSE1-HINT"},
        {&e, "mnuViewFileName", e.ui->actViewName, "MENU-VIEW-NAME", ""},
        // No key of its own: the action's texts, as the pack gave them to the action.
        {&w, "mnuActivate", w.ui->actActivate, "ACT-ACTIVATE", w.ui->actActivate->statusTip()},
        {&w, "mnuPreference", w.ui->actPreference, "Preference", "Open the prefernce window"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.item);
        auto* item = r.window->findChild<QAction*>(QString::fromLatin1(r.item));
        ASSERT_TRUE(item);
        EXPECT_NE(item, r.action);
        EXPECT_EQ(item->text(), r.caption);
        EXPECT_EQ(item->statusTip(), r.hint);
        EXPECT_EQ(item->isCheckable(), r.action->isCheckable());
        EXPECT_EQ(item->isChecked(), r.action->isChecked());
        EXPECT_EQ(item->isEnabled(), r.action->isEnabled());
        // The menu shows the item in the action's place.
        bool inMenu = false;
        for (QObject* menu : item->associatedObjects()) inMenu |= qobject_cast<QMenu*>(menu) != nullptr;
        EXPECT_TRUE(inMenu);
        for (QObject* menu : r.action->associatedObjects()) EXPECT_FALSE(qobject_cast<QMenu*>(menu));
    }
    EXPECT_EQ(w.ui->actExit->text(), "E&xit");
    EXPECT_EQ(w.ui->actClose->statusTip(), "Close the application");
    EXPECT_EQ(Find<QToolButton>(w, "btExit")->text(), "Exit");  // the action's, without its mnemonic
    EXPECT_EQ(w.mnuTray->defaultAction(), Find(w, "mnuSetting"));

    // Chosen, the item runs its action; the state the action takes shows in the item.
    QAction* viewName = e.findChild<QAction*>("mnuViewFileName");
    QSignalSpy ran(e.ui->actViewName, &QAction::triggered);
    viewName->trigger();
    EXPECT_EQ(ran.count(), 1);
    EXPECT_FALSE(e.ViewFileName());
    EXPECT_FALSE(e.ui->actViewName->isChecked());
    EXPECT_FALSE(viewName->isChecked());
    EXPECT_TRUE(e.findChild<QAction*>("mnuViewFullPath")->isChecked());
    EXPECT_EQ(viewName->text(), "MENU-VIEW-NAME");
    QAction* restore = Find(w, "mnuRestoreDesktop");
    EXPECT_FALSE(restore->isEnabled());
    w.ui->actRestore->setEnabled(true);
    EXPECT_TRUE(restore->isEnabled());
    w.ui->actActivate->setChecked(!w.ui->actActivate->isChecked());
    EXPECT_EQ(Find(w, "mnuActivate")->isChecked(), w.ui->actActivate->isChecked());
    w.ui->actExit->setVisible(false);
    EXPECT_FALSE(Find(w, "mnuExit")->isVisible());
    w.ui->actExit->setVisible(true);
    // The action's own changes leave the pack's caption alone.
    EXPECT_EQ(Find(w, "mnuExit")->text(), "MENU-EXIT");

    // A pack without the items' keys: they show their actions' texts again.
    LanguageItem(w, "Plain")->trigger();
    EXPECT_EQ(Find(w, "mnuExit")->text(), "ACT-EXIT");
    EXPECT_EQ(Find(w, "mnuSetting")->text(), "Setting");
    EXPECT_EQ(Find(w, "Close1")->text(), "Close");
    EXPECT_EQ(Find(w, "Close1")->statusTip(), "Close the application");
    EXPECT_EQ(Find(w, "mnuActivate")->text(), w.ui->actActivate->text());
    LanguageItem(w, "Menus")->trigger();
    EXPECT_EQ(Find(w, "mnuExit")->text(), "MENU-EXIT");
    EXPECT_EQ(Find(w, "Close1")->statusTip(), "MENU-CLOSE1-HINT");
    e.reject();

    // The item shows the action's key; the key runs the action once, never the item as well.
    EXPECT_EQ(Find(w, "mnuHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    QObject::disconnect(w.ui->actHelp, &QAction::triggered, &w, nullptr);  // no help window
    QSignalSpy help(w.ui->actHelp, &QAction::triggered);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_EQ(help.count(), 1);
}

TEST_F(MainWindow, ReloadSchedulesReplacesTheListAndKeepsItWhenTheLoadFails)
{
    MakeDb();
    TfrmMain w;
    EXPECT_TRUE(w.Schedules.isEmpty());
    {
        TSchedule s;
        TScheduleRecord r;
        r.sname = "Evening";
        s.AddSchedule(r);
    }
    w.ReloadSchedules();
    ASSERT_EQ(w.Schedules.size(), 1);
    EXPECT_EQ(w.Schedules[0].sname, "Evening");

    TDbHelper::SetDefaultDatabaseFileForTesting(install.path() + "/missing.dat");
    EXPECT_THROW(w.ReloadSchedules(), KvError);
    ASSERT_EQ(w.Schedules.size(), 1);
    EXPECT_EQ(w.Schedules[0].sname, "Evening");
}

TEST_F(MainWindow, TheStatusPaneShowsHintsAndTheMarqueeSwitchesOnDoubleClick)
{
    MakeDb();
    TfrmMain w;
    // The mouse entering a tool button shows its action's hint.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(Find<QWidget>(w, "btExit"), &enter);
    EXPECT_EQ(w.ssHint->text(), "Exit Kestrava Vurada");
    QStatusTipEvent empty{QString()};
    QCoreApplication::sendEvent(&w, &empty);
    EXPECT_EQ(w.ssHint->text(), "");

    EXPECT_FALSE(w.ssMarquee->Scrolling());
    EXPECT_EQ(w.ssMarquee->ScrollDelay(), 200);
    // Seed 1 draws 3 of 100: the next double click stops the scrolling.
    strLib::SetRandomSeedSourceForTesting([]() -> uint32_t { return 1; });
    QTest::mouseDClick(w.ssMarquee, Qt::LeftButton);
    EXPECT_TRUE(w.ssMarquee->Scrolling());
    EXPECT_EQ(w.ssMarquee->Tag, 3);
    QTest::mouseDClick(w.ssMarquee, Qt::LeftButton);
    EXPECT_FALSE(w.ssMarquee->Scrolling());
    EXPECT_EQ(w.ssMarquee->Tag, 0);
    // Seed 0 draws 0: the next double click starts it again instead of stopping it.
    strLib::SetRandomSeedSourceForTesting([]() -> uint32_t { return 0; });
    QTest::mouseDClick(w.ssMarquee, Qt::LeftButton);
    QTest::mouseDClick(w.ssMarquee, Qt::LeftButton);
    EXPECT_TRUE(w.ssMarquee->Scrolling());
    strLib::SetRandomSeedSourceForTesting(nullptr);
}

// Panels shown before stay under the one in front but take no input: a full round of Tab never
// lands in them, and their buttons (whose mnemonics would clash with the front panel's) are off.
TEST_F(MainWindow, OnlyThePanelInFrontTakesInput)
{
    MakeDb("UPDATE Preference SET runtimes=3;");
    TAgent agent;
    ASSERT_TRUE(StartAgent(agent, {"-nominimize"}));
    TfrmMain& w = *agent.frmMain;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (const char* action : {"actRandomList", "actMusic", "actWallpaper", "actSchedule"})
        Find<QAction>(w, action)->trigger();
    TPanelForm* front = w.CurrentPanel;
    ASSERT_NE(front, nullptr);
    const QList<TPanelForm*> panels = w.findChildren<TPanelForm*>();
    ASSERT_GE(panels.size(), 4);
    for (TPanelForm* panel : panels) {
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
            if (panel != front)
                EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    }
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    front->setFocus();
    for (int i = 0; i < 80; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        for (TPanelForm* panel : panels)
            if (panel != front)
                ASSERT_FALSE(panel->isAncestorOf(focus)) << focus->objectName().toStdString() << " after " << i;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}
