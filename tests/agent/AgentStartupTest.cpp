// Start-up after the single-instance check, under the offscreen platform.
#include "AgentTestSupport.h"
#include "agent/AgentStartup.h"
#include "agent/panels/fMusic.h"
#include "agent/panels/fWallpaper.h"
#include "ui_fMain.h"

#include "platform/system/WindowMessenger.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <memory>

using kvtest::AgentFixture;

// Only a run count of zero or a first argument that is exactly "-nominimize" or "/nominimize"
// shows the window. Case and trailing spaces count, and a later argument is never looked at: {7,
// {"extra", "-nominimize"}} stays hidden, while {7, {"-nominimize", "extra"}} shows.
TEST(ShowMainWindowAtStart, Table)
{
    struct Row {
        // uint16_t, so 65535 is the top of the range the table reaches.
        uint16_t runtimes;
        QStringList params;
        bool want;
    } rows[] = {
        {0, {}, true},
        {0, {"-nominimize"}, true},
        {0, {"anything"}, true},
        {1, {}, false},
        {1, {"/nominimize"}, true},
        {1, {"-nominimize"}, true},
        {7, {"-nominimize", "extra"}, true},
        {7, {"extra", "-nominimize"}, false},
        {7, {"/NOMINIMIZE"}, false},
        {7, {"-NoMinimize"}, false},
        {7, {"nominimize"}, false},
        {7, {"-nominimize "}, false},
        {65535, {""}, false},
    };
    // On a mismatch the message names the row's run count and arguments.
    for (const Row& r : rows)
        EXPECT_EQ(ShowMainWindowAtStart(r.runtimes, r.params), r.want)
            << r.runtimes << " " << r.params.join(',').toStdString();
}

// The start-up tests below build a TAgent in this process and drive it through StartAgent, with
// the database and language packs the fixture writes.
class AgentStartup : public AgentFixture {
protected:
    // Has a messenger of a class of the test's own answer the show message for the agent; the
    // class to post to.
    QString AnswerForAgent(TAgent& agent)
    {
        // A class named with a fresh UUID is met by no other test's or agent's messenger; a second
        // call replaces the first messenger, and its class with it.
        messenger_ =
            std::make_unique<platform::TMessageWindow>("KvTestAgent" + QUuid::createUuid().toString(QUuid::Id128));
        // A failed registration fails the test but still returns the class, so the post that
        // follows fails too.
        if (!messenger_->Register())
            ADD_FAILURE() << "the test's messenger could not take its class";
        AnswerShowAgent(*messenger_, agent);
        return messenger_->WindowClass();
    }

private:
    // Held for the fixture's life, so the class stays registered while a test posts to it.
    std::unique_ptr<platform::TMessageWindow> messenger_;
};

// Run count 0 brings the wizard and the window; at 3 only "-nominimize" shows it, and
// "/NOMINIMIZE" differs in case, so it stays hidden.
TEST_F(AgentStartup, MakesTheWindowsAndChoosesVisibility)
{
    struct Row {
        int runtimes;
        QStringList params;
        bool visible;
        bool wizard;
    } rows[] = {
        {0, {}, true, true},
        {3, {}, false, false},
        {3, {"-nominimize"}, true, false},
        {3, {"/NOMINIMIZE"}, false, false},
    };
    for (const Row& r : rows) {
        // Each row starts from a fresh database with only its own run count changed.
        QFile::remove(DbFile());
        MakeDb(QStringLiteral("UPDATE Preference SET runtimes=%1;").arg(r.runtimes));
        TAgent agent;
        // The first run's wizard is modal: it is closed as soon as it shows.
        bool wizardShown = false;
        // The wizard's modal loop holds StartAgent until it closes, so this timer, firing inside
        // that loop every 20 ms, is what closes it.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                modal && modal->objectName() == "frmWizard") {
                wizardShown = true;
                modal->reject();
            }
        });
        closer.start(20);
        ASSERT_TRUE(StartAgent(agent, r.params));
        // Stopped so it cannot reject a later dialog.
        closer.stop();
        EXPECT_EQ(wizardShown, r.wizard) << r.runtimes;
        TfrmMain& w = *agent.frmMain;
        EXPECT_EQ(w.isVisible(), r.visible) << r.runtimes << r.params.join(',').toStdString();
        EXPECT_TRUE(w.isEnabled());
        // The tray icon's hint follows the window's title.
        EXPECT_EQ(w.trayIcon->toolTip(), w.windowTitle());
        EXPECT_EQ(w.windowTitle(), "Kestrava Vurada");
        ASSERT_TRUE(agent.dm);
        // The global pDM points at the running agent's data module; after the loop, with every
        // agent destroyed, it is null again.
        EXPECT_EQ(pDM, agent.dm.get());
        // The picture lists start-up fills, counted one by one.
        EXPECT_EQ(agent.dm->imgToolbar.size(), 13);
        EXPECT_EQ(agent.dm->imgTray.size(), 2);
        EXPECT_EQ(agent.dm->imgButtons.size(), 23);
        EXPECT_EQ(agent.dm->imgRL.size(), 4);
    }
    EXPECT_EQ(pDM, nullptr);
}

// The pack's texts of a tool button hold once the agent has started: the pictures that start-up
// gives the actions do not bring back the actions' texts.
TEST_F(AgentStartup, ToolButtonsKeepThePacksTextsAfterStartUp)
{
    // Marker texts, so that a text taken from the pack cannot be mistaken for a built-in one.
    WritePack("Tools",
              "[Translations]\nbtExit.Hint=TOOLBTN-EXIT-HINT\nbtAbout.Caption=TOOLBTN-ABOUT\n"
              "gbiWelcome.Caption=GROUP-WELCOME\n");
    MakeDb("UPDATE Preference SET runtimes=3, selectedlanguage='Tools';");
    TAgent agent;
    ASSERT_TRUE(StartAgent(agent, {}));
    TfrmMain& w = *agent.frmMain;
    auto* exit = w.findChild<QToolButton*>("btExit");
    auto* about = w.findChild<QToolButton*>("btAbout");
    ASSERT_TRUE(exit && about);
    ASSERT_FALSE(w.ui->actExit->icon().isNull());  // the pictures are there
    EXPECT_EQ(exit->toolTip(), "TOOLBTN-EXIT-HINT");
    EXPECT_EQ(exit->statusTip(), "TOOLBTN-EXIT-HINT");
    EXPECT_EQ(about->text(), "TOOLBTN-ABOUT");
    EXPECT_EQ(w.ui->gbiWelcome->text(), "GROUP-WELCOME");
    // The action keeps its built-in hint; only the button takes the pack's.
    EXPECT_EQ(w.ui->actExit->toolTip(), "Exit Kestrava Vurada");
    // The status pane shows the button's hint.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(exit, &enter);
    EXPECT_EQ(w.ssHint->text(), "TOOLBTN-EXIT-HINT");
}

TEST_F(AgentStartup, ClosedFromTheTrayDuringTheFirstRunsWizardTheAgentEnds)
{
    MakeDb("UPDATE Preference SET runtimes=0;");
    TAgent agent;
    QTimer closer;
    // The Close is triggered from inside the wizard's modal loop, before StartAgent has returned.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            modal && modal->objectName() == "frmWizard")
            agent.frmMain->ui->actClose->trigger();  // as the tray menu's Close does
    });
    closer.start(20);
    ASSERT_TRUE(StartAgent(agent, {}));
    closer.stop();
    EXPECT_TRUE(agent.ended);
    EXPECT_FALSE(agent.frmMain->isVisible());
    // The loop must not run on: a watchdog ends it with another code if it does.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(3000);
    EXPECT_EQ(RunAgent(agent), 0);
    // The exit asked for outside the loop also ends every later loop at once until the
    // application's loop has run: it runs once, for the tests that follow.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(AgentStartup, TheTrayHintTakesTheTranslatedCaption)
{
    WritePack("Pirate", "[Translations]\nfrmMain.Caption=Kestrava Arrr\n");
    MakeDb("UPDATE Preference SET runtimes=2, selectedlanguage='Pirate';");
    TAgent agent;
    ASSERT_TRUE(StartAgent(agent, {}));
    EXPECT_EQ(agent.frmMain->windowTitle(), "Kestrava Arrr");
    EXPECT_EQ(agent.frmMain->trayIcon->toolTip(), "Kestrava Arrr");
}

TEST_F(AgentStartup, ARegistryThatCannotBeWrittenIsReportedAndTheAgentRuns)
{
    // The database loads, so the settings write is the only failure here.
    MakeDb("UPDATE Preference SET runtimes=2;");
    // The settings' folder lies under a plain file: nothing can be written there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(install.path() + "/Tovra4/config"));
    TAgent agent;
    ASSERT_TRUE(StartAgent(agent, {}));
    QStringList texts;
    // boxes.shown collects the texts of the message boxes the agent put up.
    for (const auto& b : boxes.shown) texts << b.text;
    EXPECT_TRUE(texts.contains("Failed to set data for 'InstalledPath'")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(agent.frmMain->ModelLoaded());
    EXPECT_TRUE(agent.dm);
}

// No MakeDb: with no database the model cannot load, one box says so, and even "-nominimize"
// leaves the window hidden.
TEST_F(AgentStartup, EndsWhenTheModelCannotBeLoaded)
{
    TAgent agent;
    EXPECT_FALSE(StartAgent(agent, {"-nominimize"}));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_FALSE(agent.dm);
    EXPECT_FALSE(agent.frmMain->isVisible());
}

TEST_F(AgentStartup, TheShowMessageIsAnsweredWhileAModalDialogIsOpen)
{
    MakeDb("UPDATE Preference SET runtimes=2;");
    TAgent agent;
    ASSERT_TRUE(StartAgent(agent, {}));
    ASSERT_FALSE(agent.frmMain->isVisible());
    const QString cls = AnswerForAgent(agent);

    QDialog dialog;
    dialog.setModal(true);
    bool shownWhileModal = false;
    // Posted once the dialog's own loop runs, so the message arrives while the modal dialog is
    // open.
    QTimer::singleShot(0, &dialog, [&] { EXPECT_TRUE(platform::PostMessageToClass(cls, WM_SHOWAGENT)); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (agent.frmMain->isVisible()) {
            // Records whether the dialog was still open when the window appeared, then ends its
            // loop.
            shownWhileModal = dialog.isVisible();
            dialog.accept();
        }
    });
    poll.start(20);
    // Bounds the wait: without a show, the dialog ends after 10 s and the test fails rather than
    // hangs.
    QTimer::singleShot(10000, &dialog, &QDialog::reject);  // bound
    dialog.exec();
    EXPECT_TRUE(shownWhileModal);
}

TEST_F(AgentStartup, BeforeTheMainWindowExistsTheShowMessageBringsTheStartWarningForward)
{
    // With no StartAgent there is no main window; the messenger answers with only the starting
    // agent.
    TAgent agent;  // still starting: no main window yet
    const QString cls = AnswerForAgent(agent);
    QDialog warning;
    warning.setModal(true);
    QWidget other;
    bool broughtForward = false;
    // The steps run inside the warning's modal loop: another window takes the focus first, so that
    // the post is what must bring the warning back.
    QTimer::singleShot(0, &warning, [&] {
        other.show();
        other.activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000))
            ADD_FAILURE() << "the other window did not become active";
        EXPECT_TRUE(platform::PostMessageToClass(cls, WM_SHOWAGENT));
        broughtForward = QTest::qWaitFor([&] { return QApplication::activeWindow() == &warning; }, 5000);
        warning.accept();
    });
    warning.exec();
    EXPECT_TRUE(broughtForward);
}

TEST_F(AgentStartup, MakesTheWallpaperAndMusicPanelsWithTheirPictures)
{
    MakeDb("UPDATE Preference SET runtimes=3;");
    TAgent agent;
    ASSERT_TRUE(StartAgent(agent, {}));
    TfrmMain& w = *agent.frmMain;
    // Panel returns a QWidget-like pointer; the casts check that each slot holds the right panel
    // type.
    auto* wallpaper = qobject_cast<TfrmWallpaper*>(w.Panel(TfrmMain::piWallpaper));
    auto* music = qobject_cast<TfrmMusic*>(w.Panel(TfrmMain::piMusic));
    ASSERT_TRUE(wallpaper);
    ASSERT_TRUE(music);
    // The actions' icons show that start-up handed the panels their pictures.
    EXPECT_FALSE(wallpaper->findChild<QAction*>("actLoad")->icon().isNull());
    EXPECT_FALSE(music->findChild<QAction*>("actPlay")->icon().isNull());

    // Each action switches CurrentPanel to its panel and shows it.
    w.ui->actWallpaper->trigger();
    EXPECT_EQ(w.CurrentPanel, wallpaper);
    EXPECT_TRUE(wallpaper->Showing());
    w.ui->actMusic->trigger();
    EXPECT_EQ(w.CurrentPanel, music);
    EXPECT_TRUE(music->Showing());
}
