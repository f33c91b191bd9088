/*
 * Drives the wizard dialog in-process with Qt's test functions, on a database the fixture builds,
 * optionally holding stored schedules. Each test calls Start, which creates the main form and a
 * wizard over it, then clicks the wizard's buttons. File choices come from a fake file dialog
 * service: a test queues the answer before clicking the add button. Message boxes go to the
 * fixture's fake message box service, and their texts are compared in order. The tests cover page
 * moves and tab enabling, each step's check, filtering files by kind, moving and removing rows,
 * what Finish stores in the database and in the main form's model, recovery after a failed write,
 * translated button texts, and Enter and Escape.
 */
#include "AgentTestSupport.h"
#include "agent/dialogs/fWizard.h"
#include "agent/widgets/SchedulePages.h"
#include "core/dlgLib.h"
#include "core/msgLib.h"
#include "ui_SchedulePicturePage.h"
#include "ui_fMain.h"
#include "ui_fWizard.h"

#include <QSignalSpy>
#include <QApplication>
#include <QTest>
#include <memory>

namespace {

// Keeps the text of each shown message box in the order shown, so a test can compare the whole
// sequence of messages at once.
QStringList Texts(const msgLib::FakeMessageBoxService& boxes)
{
    QStringList texts;
    for (const auto& b : boxes.shown) texts << b.text;
    return texts;
}

}  // namespace

class Wizard : public kvtest::AgentFixture {
protected:
    // Must run before ui() or any helper that uses it. The schedules are stored through TSchedule
    // before TfrmMain is built, so the main form's model loads them. The wizard takes the main
    // form by reference; main is declared before wizard, so the wizard is destroyed first.
    void Start(const QString& sql = QString(), const QVector<TScheduleRecord>& schedules = {})
    {
        MakeDb(sql);
        for (const TScheduleRecord& r : schedules) {
            TSchedule store;
            store.AddSchedule(r);
        }
        main = std::make_unique<TfrmMain>();
        ASSERT_TRUE(main->ModelLoaded());
        wizard = std::make_unique<TfrmWizard>(*main);
        wizard->show();
    }
    Ui::frmWizard& ui() { return *wizard->ui; }
    // The index is compared with the TfrmWizard step constants and, in the first test, with plain
    // numbers: 0 is the introduction, 3 is step three and 6 is the finish page.
    int Page() { return ui().pageWizard->currentIndex(); }
    // These click the real buttons, so they run the same slots a user's click would, including
    // each step's check on Next.
    void Next() { QTest::mouseClick(ui().btNextStep, Qt::LeftButton); }
    void Previous() { QTest::mouseClick(ui().btPrevious, Qt::LeftButton); }
    void Finish() { QTest::mouseClick(ui().btFinish, Qt::LeftButton); }
    // Opening for writing creates an empty file, so only the name and its extension matter to the
    // wizard. Calling it again for the same name gives the same path back.
    QString File(const QString& name)
    {
        const QString path = Pics() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
    // Steps one and two with a picture list of the given files, leaving step three shown.
    void ThroughStepTwo(const QStringList& files)
    {
        Next();
        ui().rbRLPicture->setChecked(true);
        Next();
        ui().txtName->setText("Holiday");
        ui().txtDesc->setText("Summer");
        dialogs.files.enqueue(files);
        QTest::mouseClick(ui().btAddFiles, Qt::LeftButton);
        Next();
        ASSERT_EQ(Page(), TfrmWizard::stThree);
    }
    // Starts on step three. The first Next runs step three's check in whatever mode (new or
    // modify) the caller chose, so that choice and any row selection must come before this call.
    // The name is then typed on step four.
    void ThroughFinish(const QString& scheduleName)
    {
        Next();  // step three, in its mode
        ui().txtScheduleName->setText(scheduleName);
        Next();  // step four
        Next();  // step five
        ASSERT_EQ(Page(), TfrmWizard::stFinish);
    }
    // Clears the selection first, so only the given rows end up selected. Each index must be an
    // existing row.
    void SelectRows(const QList<int>& rows)
    {
        ui().lsFiles->clearSelection();
        for (int r : rows) ui().lsFiles->topLevelItem(r)->setSelected(true);
    }
    QStringList Rows()
    {
        QStringList rows;
        for (int i = 0; i < ui().lsFiles->topLevelItemCount(); ++i)
            rows << QFileInfo(ui().lsFiles->topLevelItem(i)->text(1)).fileName();
        return rows;
    }
    static TScheduleRecord Old()
    {
        TScheduleRecord r = NewScheduleDefaults();
        r.sname = "Old";
        return r;
    }
    // Opens its own TDbHelper each time, so it reads what has been committed. The table name is
    // appended to the query as given.
    int Count(const QString& table)
    {
        TDbHelper db;
        return int(VarAsInteger(db.OpenQuery("select count(*) as n from " + table)->Fields("n").Value()));
    }

    // The fake file dialog: files holds the answers for later requests, and filters records the
    // filter of each request made.
    dlgLib::FakeFileDialogService dialogs;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmWizard> wizard;
};

TEST_F(Wizard, StepsButtonsAndTabsFromIntroductionToFinish)
{
    Start();
    struct State {
        int page;
        bool previous, next, finish;
        int lastTabEnabled;
    };
    // Tabs 0 through lastTabEnabled must be enabled and every later tab disabled. For example, {3,
    // true, true, false, 3} means page 3, with Previous and Next enabled, Finish disabled, and
    // tabs 0 to 3 enabled.
    auto expect = [&](const State& s) {
        EXPECT_EQ(Page(), s.page);
        EXPECT_EQ(ui().btPrevious->isEnabled(), s.previous) << "page " << s.page;
        EXPECT_EQ(ui().btNextStep->isEnabled(), s.next) << "page " << s.page;
        EXPECT_EQ(ui().btFinish->isEnabled(), s.finish) << "page " << s.page;
        for (int i = 0; i < TfrmWizard::StepCount; ++i)
            EXPECT_EQ(ui().pageWizard->isTabEnabled(i), i <= s.lastTabEnabled) << "page " << s.page << " tab " << i;
    };
    expect({0, false, true, false, 0});
    const QString a = File("a.jpg");
    ASSERT_NO_FATAL_FAILURE(ThroughStepTwo({a}));
    expect({3, true, true, false, 3});
    Previous();
    // Previous runs no check, so the tabs stay enabled as far as step three even though page 2 is
    // shown.
    expect({2, true, true, false, 3});  // no check runs going back, the tabs stay
    Next();
    ui().txtScheduleName->setText("Mine");
    Next();
    expect({4, true, true, false, 4});
    // pageRL is only switched to the list's kind when step four's check runs, which the next Next
    // does.
    EXPECT_EQ(ui().pageRL->currentIndex(), 0) << "step four has not run its check yet";
    Next();
    expect({5, true, true, false, 5});
    EXPECT_EQ(ui().pageRL->currentWidget(), ui().tabPicture) << "the settings of the list's kind";
    Next();
    expect({6, true, false, true, 6});
    EXPECT_TRUE(Texts(boxes).isEmpty());
}

// Traces the five expected messages. First, Next on step two with no name. Then no files. Then,
// with a file but the name cleared, the name message again, because the name is checked before the
// files. Next comes modify with no schedule chosen, and finally the loaded name cleared on step
// four.
TEST_F(Wizard, EachStepsCheckKeepsThePageWithItsMessage)
{
    Start(QString(), {Old()});
    Next();
    Next();
    ASSERT_EQ(Page(), TfrmWizard::stTwo);
    Next();
    EXPECT_EQ(Page(), TfrmWizard::stTwo);
    ui().txtName->setText("Name");
    Next();
    EXPECT_EQ(Page(), TfrmWizard::stTwo);
    // The list kind is left at its default here (screen savers, as the next test shows), so a .scr
    // file is accepted.
    dialogs.files.enqueue(QStringList{File("x.scr")});
    QTest::mouseClick(ui().btAddFiles, Qt::LeftButton);
    ui().txtName->clear();
    Next();
    EXPECT_EQ(Page(), TfrmWizard::stTwo) << "the name is tested first";
    ui().txtName->setText("Name");
    Next();
    ASSERT_EQ(Page(), TfrmWizard::stThree);
    ui().rbScheduleModify->setChecked(true);
    EXPECT_TRUE(ui().lsSchedule->isEnabled());
    Next();
    EXPECT_EQ(Page(), TfrmWizard::stThree);
    ui().lsSchedule->topLevelItem(0)->setSelected(true);
    Next();
    ASSERT_EQ(Page(), TfrmWizard::stFour);
    EXPECT_EQ(ui().txtScheduleName->text(), "Old") << "the chosen schedule is loaded";
    ui().txtScheduleName->clear();
    Next();
    EXPECT_EQ(Page(), TfrmWizard::stFour);
    EXPECT_EQ(Texts(boxes),
              QStringList({"Please input the name!", "There is no file in the list!", "Please input the name!",
                           "There is no selected schedule!", "Please input the name!"}));
}

TEST_F(Wizard, FilesOfAnotherKindAreRefusedAndDroppedWhenTheKindChanges)
{
    Start();
    // Pics() is the folder itself, and it is offered to the dialog like a file.
    const QString pic = File("a.jpg"), saver = File("s.scr"), ours = File("TovraSaver.SCR"), folder = Pics();
    Next();
    Next();  // screen savers
    dialogs.files.enqueue(QStringList{saver, ours, pic, folder});
    QTest::mouseClick(ui().btAddFiles, Qt::LeftButton);
    // Of the four paths, TovraSaver.SCR is dropped without a message, the picture is refused with
    // one message, and the folder is kept as an entry.
    EXPECT_EQ(wizard->Files, QStringList({saver, folder})) << "our own saver left out, the picture refused";
    EXPECT_EQ(dialogs.filters.last(), "Screensaver Files (*.scr)");
    EXPECT_EQ(Texts(boxes), QStringList({"This is not a folder or a validate randomlist screensaver file"}));

    Previous();
    ui().rbRLPicture->setChecked(true);
    // Going forward after the kind changed rechecks the list. The .scr entry is removed with the
    // picture-kind message, and the folder stays.
    Next();
    EXPECT_EQ(wizard->Files, QStringList({folder})) << "the screen saver no longer fits a picture list";
    EXPECT_EQ(Rows().size(), 1);
    EXPECT_EQ(Texts(boxes).last(), "This is not a folder or a validate randomlist picture file");
    dialogs.files.enqueue(QStringList{pic});
    QTest::mouseClick(ui().btAddFiles, Qt::LeftButton);
    // New files are appended after the entries already there.
    EXPECT_EQ(wizard->Files, QStringList({folder, pic}));
    EXPECT_TRUE(dialogs.filters.last().startsWith("All (*.jpg *.jpeg *.bmp *gif)"));
}

TEST_F(Wizard, MoveAndRemoveWorkOnTheSelectedRows)
{
    Start();
    Next();
    ui().rbRLPicture->setChecked(true);
    Next();
    dialogs.files.enqueue(QStringList{File("A.jpg"), File("B.jpg"), File("C.jpg"), File("D.jpg")});
    QTest::mouseClick(ui().btAddFiles, Qt::LeftButton);
    ASSERT_EQ(Rows(), QStringList({"A.jpg", "B.jpg", "C.jpg", "D.jpg"}));
    // With A B C D and B, C selected, moving down carries the selected block below D, giving A D B
    // C, and clears the selection.
    SelectRows({1, 2});
    QTest::mouseClick(ui().btMovedown, Qt::LeftButton);
    EXPECT_EQ(Rows(), QStringList({"A.jpg", "D.jpg", "B.jpg", "C.jpg"}));
    EXPECT_TRUE(ui().lsFiles->selectedItems().isEmpty());
    // A and D are rows 0 and 1 of A D B C. Moving up puts D above A, giving D A B C.
    SelectRows({0, 1});
    QTest::mouseClick(ui().btMoveup, Qt::LeftButton);
    EXPECT_EQ(Rows(), QStringList({"D.jpg", "A.jpg", "B.jpg", "C.jpg"}));
    SelectRows({0, 1});
    QTest::mouseClick(ui().btRemove, Qt::LeftButton);
    EXPECT_EQ(Rows(), QStringList({"B.jpg", "C.jpg"}));
    // Removing rows also removes their paths from Files, so the list and Files stay the same
    // length.
    EXPECT_EQ(wizard->Files.size(), 2);
}

TEST_F(Wizard, FinishWithANewScheduleStoresBothAndAddsThemToTheModel)
{
    Start();
    const QString a = File("a.jpg"), b = File("b.jpg");
    ASSERT_NO_FATAL_FAILURE(ThroughStepTwo({a, b}));
    ASSERT_NO_FATAL_FAILURE(ThroughFinish("Evenings"));
    // The spy counts triggers of the main form's execute action. Ticking chkExecuteNow before
    // Finish should trigger it exactly once.
    QSignalSpy executed(main->ui->actExecute, &QAction::triggered);
    ui().chkExecuteNow->setChecked(true);
    Finish();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(executed.count(), 1);

    ASSERT_EQ(main->RandomLists.size(), 1);
    const TRLItem& list = main->RandomLists.first();
    EXPECT_EQ(list.Name, "Holiday");
    // The same form type 3 is stored for a picture list in the end-to-end run.
    EXPECT_EQ(list.FormType, 3);
    TDbController db;
    const QVector<TRLItem> stored = db.LoadRandomLists();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().rlsId, list.rlsId);
    // The stored items keep the order in which the files were added.
    EXPECT_EQ(stored.first().Items.Strings(), QStringList({a, b}));

    ASSERT_EQ(main->Schedules.size(), 1);
    const TScheduleRecord& s = main->Schedules.first();
    TSchedule schedules;
    schedules.LoadSchedules();
    ASSERT_EQ(schedules.Items.size(), 1);
    const TScheduleRecord& kept = schedules.Items.at(0);
    EXPECT_EQ(kept.sid, s.sid);
    EXPECT_EQ(kept.sname, "Evenings");
    EXPECT_EQ(kept.RLs, TScheduleRLs({list.rlsId}));
    EXPECT_FALSE(kept.playmusic);
    EXPECT_EQ(kept.playtype, 0);
    EXPECT_FALSE(kept.loop);
    EXPECT_EQ(Count("ScheduleRL"), 1);
}

TEST_F(Wizard, FinishModifyingAScheduleKeepsItsIdListsAndMusic)
{
    TScheduleRecord r = NewScheduleDefaults();
    r.sname = "Nights";
    r.randomtype = 1;
    r.playmusic = true;
    r.playtype = 1;
    r.loop = true;
    // Sizes the wizard offers are checked in a later test; 3 is not one of them.
    r.Picture.picsize = 3;  // smart size: not among the wizard's sizes
    r.RLs = {1};
    // Row 1 is inserted directly, so the schedule's RLs {1} refers to an existing list.
    Start("INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES (1, 'Old list', '', 3);", {r});
    const uint16_t sid = main->Schedules.first().sid;
    ASSERT_NO_FATAL_FAILURE(ThroughStepTwo({File("a.jpg")}));
    // Modify mode and the selected row must be set before ThroughFinish, whose first Next runs
    // step three's check.
    ui().rbScheduleModify->setChecked(true);
    ui().lsSchedule->topLevelItem(0)->setSelected(true);
    ASSERT_NO_FATAL_FAILURE(ThroughFinish("Nights again"));
    Finish();
    ASSERT_EQ(wizard->result(), QDialog::Accepted);

    const uint16_t newList = main->RandomLists.last().rlsId;
    TSchedule schedules;
    schedules.LoadSchedules();
    ASSERT_EQ(schedules.Items.size(), 1) << "no schedule added";
    const TScheduleRecord& kept = schedules.Items.at(0);
    EXPECT_EQ(kept.sid, sid);
    EXPECT_EQ(kept.sname, "Nights again");
    // The wizard's new list is appended after the schedule's existing list 1. randomtype is
    // overwritten with 0, while music, play type, loop and the unknown size keep their stored
    // values.
    EXPECT_EQ(kept.RLs, TScheduleRLs({1, newList}));
    EXPECT_EQ(kept.randomtype, 0);
    EXPECT_TRUE(kept.playmusic);
    EXPECT_EQ(kept.playtype, 1);
    EXPECT_TRUE(kept.loop);
    EXPECT_EQ(kept.Picture.picsize, 3) << "a size the wizard does not offer is kept";
    EXPECT_EQ(main->Schedules.first().RLs, kept.RLs);
}

TEST_F(Wizard, FinishChecksTheStepsAgainAndNeverWorksOnAnUnchosenSchedule)
{
    Start(QString(), {Old()});
    ASSERT_NO_FATAL_FAILURE(ThroughStepTwo({File("a.jpg")}));
    ASSERT_NO_FATAL_FAILURE(ThroughFinish("New one"));
    // Back to step three by its tab, switched to modifying without choosing a schedule.
    ui().pageWizard->setCurrentIndex(TfrmWizard::stThree);
    ui().rbScheduleModify->setChecked(true);
    ui().pageWizard->setCurrentIndex(TfrmWizard::stFinish);
    Finish();
    EXPECT_EQ(Page(), TfrmWizard::stThree);
    EXPECT_EQ(Texts(boxes).last(), "There is no selected schedule!");
    EXPECT_EQ(wizard->result(), 0) << "still open";

    // The files removed on step two after its check: Finish goes back there.
    ui().rbScheduleNew->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(ThroughFinish("New one"));
    ui().pageWizard->setCurrentIndex(TfrmWizard::stTwo);
    SelectRows({0});
    QTest::mouseClick(ui().btRemove, Qt::LeftButton);
    ui().pageWizard->setCurrentIndex(TfrmWizard::stFinish);
    Finish();
    EXPECT_EQ(Page(), TfrmWizard::stTwo);
    EXPECT_EQ(Texts(boxes).last(), "There is no file in the list!");
    // Nothing is written when a check fails on Finish. No list is stored, and the only schedule is
    // Old.
    EXPECT_EQ(Count("rlsRecord"), 0);
    EXPECT_EQ(Count("schedule"), 1);
}

TEST_F(Wizard, AFailedScheduleWriteKeepsTheStoredListForTheNextFinish)
{
    // The trigger aborts every insert into schedule. The picture list is written first, so the
    // first Finish stores the list and then fails.
    Start("CREATE TRIGGER no_schedule BEFORE INSERT ON schedule BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    ASSERT_NO_FATAL_FAILURE(ThroughStepTwo({File("a.jpg")}));
    ASSERT_NO_FATAL_FAILURE(ThroughFinish("Evenings"));
    Finish();
    EXPECT_EQ(wizard->result(), 0) << "the wizard stays open";
    EXPECT_FALSE(Texts(boxes).isEmpty());
    EXPECT_EQ(Count("rlsRecord"), 1);
    EXPECT_EQ(main->RandomLists.size(), 1);
    {
        TDbHelper db;
        db.ExecSQL("DROP TRIGGER no_schedule");
    }
    // Corrected before the next Finish: another name and one more file.
    ui().pageWizard->setCurrentIndex(TfrmWizard::stTwo);
    ui().txtName->setText("Renamed");
    dialogs.files.enqueue(QStringList{File("b.jpg")});
    QTest::mouseClick(ui().btAddFiles, Qt::LeftButton);
    ASSERT_EQ(Rows(), QStringList({"a.jpg", "b.jpg"}));
    ui().pageWizard->setCurrentIndex(TfrmWizard::stFinish);
    Finish();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    // The second Finish updates the list kept from the failed attempt, with its new name and both
    // files, rather than inserting a second one.
    EXPECT_EQ(Count("rlsRecord"), 1) << "the list is not stored twice";
    ASSERT_EQ(main->RandomLists.size(), 1);
    EXPECT_EQ(main->RandomLists.first().Name, "Renamed");
    EXPECT_EQ(main->RandomLists.first().Items.Count(), 2);
    TDbController db;
    const auto stored = db.LoadRandomLists();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().Name, "Renamed");
    // File re-creates each file and returns the same paths, which are the stored items.
    EXPECT_EQ(stored.first().Items.Strings(), QStringList({File("a.jpg"), File("b.jpg")}));
    ASSERT_EQ(main->Schedules.size(), 1);
    EXPECT_EQ(main->Schedules.first().RLs, TScheduleRLs({main->RandomLists.first().rlsId}));
}

TEST_F(Wizard, ThePictureSettingsOfferThreeSizesAndAStep)
{
    Start();
    // The picture settings page is found by its object name inside the wizard.
    const auto& picture = *wizard->findChild<TSchedulePicturePage*>("palPicture")->ui;
    EXPECT_EQ(picture.cboxPictureSize->count(), 3);
    EXPECT_EQ(picture.cboxPictureSize->itemText(2), "Fit image");
    EXPECT_EQ(picture.labPictureDelay->text(), "Step:");
    EXPECT_EQ(picture.cboxPicutreStyle->count(), 152);
    EXPECT_EQ(ui().labScheduleName->text(), ui().labName->text());
}

// The step two file buttons carry their actions: a pack's texts for the actions show on them.
TEST_F(Wizard, TheFileButtonsShowTheirActionsTranslated)
{
    // The pack gives Caption and Hint texts for the actions, not the buttons. The buttons must
    // still show them as their text and tooltip.
    WritePack("Pack",
              "[Translations]\n"
              "actAddFiles.Caption=Dateien &hinzuf\xC3\xBCgen\nactAddFiles.Hint=Adds files\n"
              "actRemove.Caption=&Entfernen\nactRemove.Hint=Takes them away\n"
              "actMoveup.Caption=Nach &oben\nactMoveup.Hint=Up they go\n"
              "actMovedown.Caption=Nach &unten\nactMovedown.Hint=Down they go\n");
    // The language is chosen in the database before Start builds the forms, so they load with the
    // pack.
    Start("UPDATE Preference SET selectedlanguage='Pack';");
    const struct {
        QPushButton* button;
        QString text, hint;
    } rows[] = {{ui().btAddFiles, "Dateien &hinzuf\u00fcgen", "Adds files"},
                {ui().btRemove, "&Entfernen", "Takes them away"},
                {ui().btMoveup, "Nach &oben", "Up they go"},
                {ui().btMovedown, "Nach &unten", "Down they go"}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.button->text(), r.text);
        EXPECT_EQ(r.button->toolTip(), r.hint);
    }
    // They still do their work.
    Next();
    ui().rbRLPicture->setChecked(true);
    Next();
    dialogs.files.enqueue(QStringList{File("A.jpg"), File("B.jpg")});
    QTest::mouseClick(ui().btAddFiles, Qt::LeftButton);
    EXPECT_EQ(Rows(), QStringList({"A.jpg", "B.jpg"}));
}

// Enter in a text box presses no button (none is the default): no file dialog, the same page.
TEST_F(Wizard, EnterInTheNameBoxPressesNoButton)
{
    Start();
    Next();
    ui().rbRLPicture->setChecked(true);
    Next();
    const int page = Page();
    ui().txtName->setFocus();
    QTest::keyClicks(ui().txtName, "Holiday");
    QTest::keyClick(ui().txtName, Qt::Key_Return);
    // An empty filter record means the add button, and so the file dialog, was never triggered.
    EXPECT_TRUE(dialogs.filters.isEmpty()) << "a file dialog was asked for";
    EXPECT_EQ(Page(), page);
    EXPECT_TRUE(wizard->isVisible());
}

// A focused button takes Enter (Next goes on); Escape closes nothing, so nothing typed is lost.
TEST_F(Wizard, EnterPressesTheFocusedButtonAndEscapeKeepsTheWizard)
{
    Start();
    // Makes the wizard the active window, so the key clicks reach the focused button the way a
    // user's keys would.
    QApplication::setActiveWindow(wizard.get());
    ui().btNextStep->setFocus();
    QTest::keyClick(ui().btNextStep, Qt::Key_Return);
    EXPECT_EQ(Page(), TfrmWizard::stOne);
    ui().rbRLPicture->setChecked(true);
    Next();
    QTest::keyClicks(ui().txtName, "Holiday");
    // Escape must not close the dialog, so the typed name is still there afterwards.
    QTest::keyClick(ui().txtName, Qt::Key_Escape);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(ui().txtName->text(), "Holiday");
}
