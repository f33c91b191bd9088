// The music panel under the offscreen platform: its working list, saving and asking on hide,
// and playing through the fake media player and, on the sound server, the real one.
#include "AgentTestSupport.h"
#include "agent/fMain.h"
#include "agent/panels/PanelButtons.h"
#include "agent/panels/fMusic.h"
#include "agent/panels/fWelcome.h"
#include "support/FakeMediaPlayer.h"
#include "support/SoundFiles.h"
#include "support/StuckFileSystem.h"
#include "support/WaitUntil.h"
#include "ui_fMain.h"
#include "ui_fMusic.h"

#include <QFileDialog>
#include <QTimer>
#include <QTreeWidget>

using kvtest::AgentFixture;

namespace {

// Builds a four-row music list in the database before each test, opens the main window with the
// music panel in front, and drives the panel through its buttons, actions and open dialog. It
// checks the rows shown, the Changed flag, what the database and main->MusicList hold, and the
// message boxes that the fixture's boxes recorded. Rows and Select read and set the tree by column
// 1, where the full path is shown. The fake players record each call made to the player, so play,
// pause and stop are checked without sound. The MusicPanelOnSink tests first require the sound
// server and then count this process's streams on it.
QStringList Rows(QTreeWidget* list)
{
    QStringList rows;
    // Column 1 holds the full path, so the result compares directly with WorkList and with the
    // stored list.
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(1);
    return rows;
}

void Select(QTreeWidget* list, const QList<int>& rows)
{
    // Clearing first makes the selection exactly the given rows, and an empty list leaves nothing
    // selected. Each index must name an existing row, because topLevelItem gives null for one out
    // of range.
    list->clearSelection();
    for (int r : rows) list->topLevelItem(r)->setSelected(true);
}

}  // namespace

// Each test starts from the stored rows /m/1.mp3 to /m/4.mp3, with the main window holding the
// panel and the music action already triggered once, so the panel is showing.
class MusicPanel : public AgentFixture {
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        // The rows are written before TfrmMain is built, so the model it loads already holds them;
        // ModelLoaded is checked right after construction.
        MakeDb(
            "INSERT INTO MusicList (orderid, filename) VALUES (0, '/m/1.mp3'), (1, '/m/2.mp3'), (2, '/m/3.mp3'), "
            "(3, '/m/4.mp3');");
        main = std::make_unique<TfrmMain>();
        ASSERT_TRUE(main->ModelLoaded());
        // No test deletes panel; it is handed to the main window, which TearDown destroys first,
        // so this raw pointer is only valid while main lives.
        panel = new TfrmMusic(*main);
        main->SetPanel(TfrmMain::piMusic, panel);
        // The same action shows the panel and, triggered again, hides it, which is when a changed
        // list is asked about.
        main->ui->actMusic->trigger();
        ui = panel->ui;
    }
    void TearDown() override
    {
        // The main window goes before the fixture's own teardown, so the panel and its player are
        // gone before AgentFixture::TearDown runs.
        main.reset();
        AgentFixture::TearDown();
    }
    // Reads the list back through a fresh TDbController, so the result is what Save wrote to the
    // database rather than what the panel holds.
    QStringList StoredMusic()
    {
        TDbController db;
        return db.LoadMusicList();
    }
    // Runs the open dialog from the Add Files button, choosing files (none: Cancel).
    void AddFiles(const QStringList& files)
    {
        // The click below runs the dialog modally and does not return until it closes, so the
        // answer is queued first with a zero-time single shot that fires inside the dialog's loop;
        // that blocking is also why capturing files by reference is sound.
        QTimer::singleShot(0, panel, [&] {
            QFileDialog* dlg = panel->dlgFiles;
            if (files.isEmpty()) {
                dlg->reject();
                return;
            }
            // Every file is taken to be in the first file's directory. For several files the name
            // becomes a quoted, space-separated list: b.wav and a.mp3 give "b.wav" "a.mp3" once
            // the trailing space is trimmed.
            dlg->setDirectory(QFileInfo(files.first()).path());
            QString names = QFileInfo(files.first()).fileName();
            if (files.size() > 1) {
                names.clear();
                for (const QString& f : files) names += '"' + QFileInfo(f).fileName() + "\" ";
            }
            dlg->selectFile(names.trimmed());
            QMetaObject::invokeMethod(dlg, "accept");
        });
        ui->btAddFiles->click();
    }

    // Members are destroyed in reverse order, so players outlives main and every player the panel
    // made.
    kvtest::FakeMediaPlayers players;  // before the panel
    std::unique_ptr<TfrmMain> main;
    TfrmMusic* panel = nullptr;
    Ui::frmMusic* ui = nullptr;
};

TEST_F(MusicPanel, ShowsTheSavedListUnchanged)
{
    EXPECT_TRUE(panel->Showing());
    EXPECT_EQ(Rows(ui->lsMusic), QStringList({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3"}));
    EXPECT_FALSE(panel->Changed);
    EXPECT_FALSE(ui->btSave->isEnabled());
    EXPECT_FALSE(ui->btStop->isEnabled());
    // btPlay takes its text from whichever action it carries; actPlay is the idle one.
    EXPECT_EQ(ui->btPlay->Action(), ui->actPlay);
    EXPECT_EQ(ui->btPlay->text(), "&Play");
    EXPECT_EQ(ui->btAddFiles->toolTip(), "Add files to music list");
    const QStringList filters = panel->dlgFiles->nameFilters();
    // Only the first and last of the four filters are checked by text.
    ASSERT_EQ(filters.size(), 4);
    EXPECT_EQ(filters[0], "Mpeg Audio Files (*.MP3;*.MP2;*.MP1) (*.mp3 *.mp2 *.mp1)");
    EXPECT_EQ(filters[3], "All Supported Audio Files (*.mp3 *.mp2 *.mp1 *.wav *.mid *.midi)");
}

TEST_F(MusicPanel, AddFilesAppendsInTheDialogsOrderAndCancelStillMarksChanged)
{
    QTemporaryDir dir;
    // Opening for writing creates the two empty files, so the dialog can select them.
    for (const char* name : {"b.wav", "a.mp3"}) QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    AddFiles({dir.filePath("b.wav"), dir.filePath("a.mp3")});
    AddFiles({dir.filePath("b.wav"), dir.filePath("a.mp3")});  // no test for duplicates
    const QStringList rows = Rows(ui->lsMusic);
    ASSERT_EQ(rows.size(), 8) << rows.join(",").toStdString();
    EXPECT_EQ(rows.mid(0, 4), QStringList({"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3"}));
    // Within one add the order is compared as a set, so the dialog's own ordering does not matter;
    // the next check then requires the second add to repeat it exactly.
    EXPECT_EQ(QSet<QString>(rows.begin() + 4, rows.begin() + 6),
              QSet<QString>({dir.filePath("b.wav"), dir.filePath("a.mp3")}));
    EXPECT_EQ(rows.mid(6), rows.mid(4, 2));
    EXPECT_TRUE(ui->btSave->isEnabled());

    main->ui->actMusic->trigger();  // hide asks; No discards
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, m_HasModified);
    // No answer was queued, and the question ended in a discard: the rows are back to the four
    // saved ones.
    EXPECT_EQ(Rows(ui->lsMusic).size(), 4);

    AddFiles({});
    EXPECT_EQ(Rows(ui->lsMusic).size(), 4);
    // Cancelling the dialog adds nothing, yet the list is still marked changed and Save stays
    // enabled.
    EXPECT_TRUE(panel->Changed);
    EXPECT_TRUE(ui->btSave->isEnabled());
}

TEST_F(MusicPanel, MovesTheSelectedRows)
{
    // One case per move: the rows selected, the direction, and the expected order by base name.
    // For example, {1, 2} moved down gives 1 4 2 3, and a block already at the top or bottom stays
    // where it is.
    struct Case {
        QList<int> selected;
        bool up;
        QStringList order;
    } cases[] = {
        {{1, 2}, false, {"1", "4", "2", "3"}}, {{1, 2}, true, {"2", "3", "1", "4"}},
        {{0, 1}, true, {"2", "1", "3", "4"}},  {{2, 3}, false, {"1", "2", "4", "3"}},
        {{0}, true, {"1", "2", "3", "4"}},     {{3}, false, {"1", "2", "3", "4"}},
        {{}, true, {"1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        // Each case restarts from the saved list with Changed cleared, so no case depends on the
        // one before.
        panel->WorkList = main->MusicList;
        panel->RefreshList();
        panel->SetChangedValue(false);
        Select(ui->lsMusic, c.selected);
        (c.up ? ui->btMoveup : ui->btMovedown)->click();
        QStringList order;
        // completeBaseName turns /m/2.mp3 into 2, which matches the short names in the cases.
        for (const QString& path : panel->WorkList) order << QFileInfo(path).completeBaseName();
        EXPECT_EQ(order, c.order) << c.up << " " << c.selected.size();
        EXPECT_EQ(Rows(ui->lsMusic), panel->WorkList);
        // A move that moved nothing marks the list changed too; nothing selected changes nothing.
        EXPECT_EQ(panel->Changed, !c.selected.isEmpty());
    }
}

TEST_F(MusicPanel, RemovesEachSelectedFileOnceAndSavesTheList)
{
    // The two equal paths show that removal goes by row and not by path: deleting row 2 removes
    // only the second /m/x.mp3.
    panel->WorkList = {"/m/x.mp3", "/m/y.mp3", "/m/x.mp3", "/m/z.mp3"};
    panel->RefreshList();
    Select(ui->lsMusic, {2});
    ui->btDelete->click();
    EXPECT_EQ(panel->WorkList, QStringList({"/m/y.mp3", "/m/x.mp3", "/m/z.mp3"}));
    // After the first delete the rows are y, x, z, so rows 0 and 2 take out y and z.
    Select(ui->lsMusic, {0, 2});
    ui->btDelete->click();
    EXPECT_EQ(Rows(ui->lsMusic), QStringList({"/m/x.mp3"}));

    // Save writes both the database and main->MusicList, then disables itself until the next
    // change.
    ui->btSave->click();
    EXPECT_EQ(StoredMusic(), QStringList({"/m/x.mp3"}));
    EXPECT_EQ(main->MusicList, QStringList({"/m/x.mp3"}));
    EXPECT_FALSE(ui->btSave->isEnabled());

    ui->actClear->trigger();
    EXPECT_EQ(ui->lsMusic->topLevelItemCount(), 0);
    ui->btSave->click();
    EXPECT_TRUE(StoredMusic().isEmpty());
    // Neither saving nor clearing asks anything.
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MusicPanel, HidingWithChangesAsksAndYesSavesBeforeTheRebuild)
{
    ui->actClear->trigger();
    // Yes is queued before the hide, so the question is answered with a save.
    boxes.Answer(mrYes);
    main->ui->actMusic->trigger();
    ASSERT_EQ(boxes.shown.size(), 1);
    // The cleared list was stored, the panel was rebuilt from it, and Changed was reset.
    EXPECT_TRUE(StoredMusic().isEmpty());
    EXPECT_TRUE(Rows(ui->lsMusic).isEmpty());
    EXPECT_FALSE(panel->Changed);
    main->ui->actMusic->trigger();  // nothing changed: no question
    EXPECT_EQ(boxes.shown.size(), 1);
}

// The same when another panel was in front meanwhile (the music panel under it took no input).
TEST_F(MusicPanel, AfterAnotherPanelYesStillSaves)
{
    // The welcome panel gives actWelcome something to bring in front, which leaves the music panel
    // behind with its unsaved clear.
    main->SetPanel(TfrmMain::piWelcome, new TfrmWelcome(*main));
    ui->actClear->trigger();
    main->ui->actWelcome->trigger();
    boxes.Answer(mrYes);
    main->ui->actMusic->trigger();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(StoredMusic().isEmpty()) << "Yes saved the cleared list";
    EXPECT_TRUE(panel->isEnabled());
}

TEST_F(MusicPanel, SelectingEnablesTheRowButtons)
{
    // Selecting and then clearing checks that the buttons turn off again, not merely that they
    // start off.
    Select(ui->lsMusic, {1});
    Select(ui->lsMusic, {});
    for (TActionButton* b : {ui->btDelete, ui->btMoveup, ui->btMovedown, ui->btPlay})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    Select(ui->lsMusic, {2});
    for (TActionButton* b : {ui->btDelete, ui->btMoveup, ui->btMovedown, ui->btPlay})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(MusicPanel, PlayPauseAndStopFollowThePlayer)
{
    using State = platform::IMediaPlayer::State;
    EXPECT_EQ(players.current, nullptr) << "no player (and no sound system) before the first Play";
    // Rows 2 and 1 are selected in that order; Play takes the upper one, row 1.
    Select(ui->lsMusic, {2, 1});
    ui->btPlay->click();
    ASSERT_NE(players.current, nullptr);
    EXPECT_EQ(players.started, QStringList({"/m/2.mp3"}));  // the topmost selected row
    // Each Play first closes the player, then opens the file and plays it.
    EXPECT_EQ(players.calls, QStringList({"Close", "Open /m/2.mp3", "Play /m/2.mp3"}));
    EXPECT_EQ(ui->btPlay->Action(), ui->actPause);
    EXPECT_EQ(ui->btPlay->text(), "&Pause");
    EXPECT_TRUE(ui->btStop->isEnabled());
    // MusicTimer runs only while a file plays; pausing stops it, and the tests use it to tell when
    // the panel is idle.
    EXPECT_TRUE(panel->MusicTimer.isActive());

    ui->btPlay->click();  // pause
    EXPECT_EQ(players.current->GetState(), State::Paused);
    EXPECT_TRUE(panel->Paused);
    EXPECT_FALSE(panel->MusicTimer.isActive());
    // While paused the button keeps the Pause action, and its next click resumes.
    EXPECT_EQ(ui->btPlay->Action(), ui->actPause);

    // Showing the panel again leaves the paused file alone.
    main->ui->actMusic->trigger();
    EXPECT_TRUE(panel->Paused);
    EXPECT_TRUE(ui->btStop->isEnabled());
    EXPECT_EQ(ui->btPlay->Action(), ui->actPause);
    ui->btPlay->click();  // resume
    EXPECT_EQ(players.current->GetState(), State::Playing);
    EXPECT_FALSE(panel->Paused);
    EXPECT_TRUE(panel->MusicTimer.isActive());

    ui->btPlay->click();  // pause, then stop: back to idle
    ui->btStop->click();
    EXPECT_EQ(players.current->GetState(), State::Stopped);
    EXPECT_FALSE(panel->Paused);
    EXPECT_EQ(ui->btPlay->Action(), ui->actPlay);
    EXPECT_FALSE(ui->btStop->isEnabled());
    EXPECT_FALSE(panel->MusicTimer.isActive());

    // Play after that plays, and the next Pause pauses (it does not resume).
    Select(ui->lsMusic, {3});
    ui->btPlay->click();
    EXPECT_EQ(players.started.last(), "/m/4.mp3");
    ui->btPlay->click();
    EXPECT_EQ(players.current->GetState(), State::Paused);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MusicPanel, TheEndOfTheFileGoesBackToIdle)
{
    Select(ui->lsMusic, {0});
    ui->btPlay->click();
    ASSERT_TRUE(panel->MusicTimer.isActive());
    // Finish ends the fake playback, and the return to idle is waited for, up to 5000 ms, rather
    // than checked at once.
    players.current->Finish();
    ASSERT_TRUE(kvtest::WaitFor([&] { return !panel->MusicTimer.isActive(); }, 5000));
    EXPECT_EQ(ui->btPlay->Action(), ui->actPlay);
    EXPECT_FALSE(ui->btStop->isEnabled());
    EXPECT_FALSE(panel->Paused);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MusicPanel, AFileThatFailsIsReportedAndTheButtonsStay)
{
    // unopenable makes the fake player refuse this path; the panel reports that in a box and stays
    // idle.
    players.unopenable << "/m/1.mp3";
    Select(ui->lsMusic, {0});
    ui->btPlay->click();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "Cannot open the file /m/1.mp3");
    EXPECT_EQ(ui->btPlay->Action(), ui->actPlay);
    EXPECT_FALSE(ui->btStop->isEnabled());

    // A file that opens but fails while it plays ends the playing with its error.
    Select(ui->lsMusic, {1});
    ui->btPlay->click();
    // Fail breaks the open file while it plays; the second box holds its error, and the panel goes
    // back to idle.
    players.current->Fail();
    ASSERT_TRUE(kvtest::WaitFor([&] { return !panel->MusicTimer.isActive(); }, 5000));
    EXPECT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(ui->btPlay->Action(), ui->actPlay);
}

TEST_F(MusicPanel, TheButtonsKeepTheirColumnWhenThePanelResizes)
{
    main->show();
    // After the column is resized the test waits for the layout to apply it, then expects the
    // buttons 24 pixels narrower than the column, at fixed x and y positions.
    ui->palListButton->resize(160, 400);
    ASSERT_TRUE(kvtest::WaitFor([&] { return ui->btPlay->width() == 160 - 24; }, 5000));
    EXPECT_EQ(ui->btPlay->geometry(), QRect(15, 213, 160 - 24, ui->btPlay->height()));
    EXPECT_EQ(ui->btAddFiles->x(), 15);
    EXPECT_EQ(ui->btStop->y(), 250);
}

// The real player on the sound server: Play makes one playing stream of this process, Stop
// ends its playing.
class MusicPanelOnSink : public AgentFixture {};

TEST_F(MusicPanelOnSink, PlayMakesOneStreamAndStopEndsIt)
{
    KV_REQUIRE_PULSE();
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    kvtest::WriteWav(tone, 20.0);
    MakeDb("INSERT INTO MusicList (orderid, filename) VALUES (0, '" + tone + "');");
    TfrmMain main;
    ASSERT_TRUE(main.ModelLoaded());
    auto* panel = new TfrmMusic(main);
    main.SetPanel(TfrmMain::piMusic, panel);
    main.ui->actMusic->trigger();
    // No stream of this process exists before Play, so any stream counted afterwards comes from
    // the panel.
    ASSERT_EQ(kvtest::OwnPlayingStreams(), 0);

    Select(panel->ui->lsMusic, {0});
    panel->ui->btPlay->click();
    // At least one stream is enough here, because the stream appears only once the back end has
    // started.
    ASSERT_TRUE(kvtest::WaitUntil([] { return kvtest::OwnPlayingStreams() >= 1; }, 15000))
        << panel->Player->ErrorText().toStdString();
    EXPECT_EQ(panel->Player->GetState(), platform::IMediaPlayer::State::Playing);
    // The back end may swap its stream once it knows the format; then there is one.
    EXPECT_TRUE(kvtest::WaitUntil([] { return kvtest::OwnPlayingStreams() == 1; }, 5000));

    panel->ui->btStop->click();
    EXPECT_TRUE(kvtest::WaitUntil([] { return kvtest::OwnPlayingStreams() == 0; }, 15000));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// A file that stops answering while it plays (a share that went away): Stop, and Play on
// another file, come back at once (the read still hangs), and the other file plays to its end.
TEST_F(MusicPanelOnSink, StopAndPlayOfAnotherFileDoNotWaitForAReadThatHangs)
{
    KV_REQUIRE_PULSE();
    kvtest::StuckFileSystem fs;
    KV_REQUIRE_SERVICE(fs.Unavailable());
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    // The stuck file answers only its first 64 KiB, and reads past that hang.
    const QString stuck = fs.Add("stuck.wav", kvtest::Wav(4.0), 64 * 1024);
    kvtest::WriteWav(tone, 1.0);
    MakeDb("INSERT INTO MusicList (orderid, filename) VALUES (0, '" + stuck + "'), (1, '" + tone + "');");
    TfrmMain main;
    ASSERT_TRUE(main.ModelLoaded());
    auto* panel = new TfrmMusic(main);
    main.SetPanel(TfrmMain::piMusic, panel);
    main.ui->actMusic->trigger();

    Select(panel->ui->lsMusic, {0});
    panel->ui->btPlay->click();
    // Stop is clicked only once a read is hanging, so the test really covers a blocked read.
    ASSERT_TRUE(fs.WaitForStuckRead(20000)) << "the read never came past the answered part";
    panel->ui->btStop->click();
    Select(panel->ui->lsMusic, {1});
    panel->ui->btPlay->click();
    // The hung read is still outstanding after the second Play returns, so neither Stop nor Play
    // waited for it.
    EXPECT_GT(fs.ReadsWaiting(), 0) << "the panel waited for the read that hangs";
    EXPECT_TRUE(kvtest::WaitUntil([&] { return panel->ui->btPlay->Action() == panel->ui->actPlay; }, 15000))
        << "the other file never ended";
    // Ended means the short tone played through to its end rather than being stopped.
    EXPECT_EQ(panel->Player->GetState(), platform::IMediaPlayer::State::Ended)
        << panel->Player->ErrorText().toStdString();
    EXPECT_GT(fs.ReadsWaiting(), 0);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MusicPanel, TheShippedPackKeepsTheButtonsTexts)
{
    CopyPack("English");
    main->ui->actMusic->trigger();
    // After the shipped English pack is copied, the button and header texts match the built-in
    // ones.
    EXPECT_EQ(ui->btPlay->text(), "&Play");
    EXPECT_EQ(ui->btSave->toolTip(), "Save the current list");
    EXPECT_EQ(ui->lsMusic->headerItem()->text(1), "Name");
    // The button that changes its action follows the translated action.
    Select(ui->lsMusic, {0});
    ui->btPlay->click();
    EXPECT_EQ(ui->btPlay->text(), "&Pause");
    EXPECT_EQ(ui->btPlay->toolTip(), "Pause the playing music");
}
