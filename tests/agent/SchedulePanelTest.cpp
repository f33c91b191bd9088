// The schedule panel under the offscreen platform, on a real configuration database: the
// list, Create, Modify and Delete through the editor, and what a failed store leaves.
#include "AgentTestSupport.h"
#include "DialogHelpers.h"
#include "agent/dialogs/fScheduleEditor.h"
#include "agent/panels/fSchedule.h"
#include "ui_fSchedule.h"
#include "ui_fScheduleEditor.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

using kvtest::AgentFixture;

namespace {

// Answers the schedule editor once it is up.
class EditorAnswer {
public:
    explicit EditorAnswer(std::function<void(TfrmScheduleEditor&)> act)
    {
        // The handler captures this, so an EditorAnswer must outlive the click that opens the
        // editor. Each test keeps it as a local in the same scope as that click, and reads
        // answered right after it.
        kvtest::WhenModal<TfrmScheduleEditor>([this, act](TfrmScheduleEditor* editor) {
            answered = true;
            act(*editor);
        });
    }
    // Set only once the editor has come up. A test that checks it can tell an editor that never
    // opened from one that opened but was answered wrongly.
    bool answered = false;
};

// Fills only the name and accepts with a real click on OK, so the editor's own accept path runs.
// Every other field keeps its default or its loaded value.
void NameAndOk(TfrmScheduleEditor& e, const QString& name)
{
    e.ui->txtScheduleName->setText(name);
    QTest::mouseClick(e.ui->btOK, Qt::LeftButton);
}

class SchedulePanel : public AgentFixture {
protected:
    // The database rows are written before TfrmMain is built, so the model loads them. These are
    // lists 7 and 8, plus one schedule that points at list 8.
    void SetUp() override
    {
        AgentFixture::SetUp();
        MakeDb(
            "INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES (7, 'Pics', 'p', 3), (8, 'Movies', 'm', "
            "2);"
            "UPDATE Preference SET runtimes=1;");
        {
            // The scope ends this store before the main window opens its own, so the window starts
            // from what was written.
            TSchedule store;
            TScheduleRecord r;
            r.sname = "Existing";
            r.sdesc = "from before";
            r.RLs = {8};
            // Kept so that tests can check that a new schedule gets a larger id. Tests that delete
            // or keep the old row also compare against it.
            existingId = store.AddSchedule(r);
        }
        main = std::make_unique<TfrmMain>();
        // A failed ASSERT in SetUp ends the fixture before the panel is built, so no test body
        // runs on a model that did not load.
        ASSERT_TRUE(main->ModelLoaded());
        panel = new TfrmSchedule(*main);
        main->SetPanel(TfrmMain::piSchedule, panel);
        main->show();
        main->ShowPanel(panel);
        // Fills the list from main's loaded schedules. Without this the checks would see an empty
        // tree.
        panel->RefreshSchedules();
    }

    // Column 1 is the name and column 2 the description, joined by "/". The seeded row reads
    // "Existing/from before"; a schedule with no description gives "New one/".
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < panel->ui->lsSchedule->topLevelItemCount(); ++i)
            rows << panel->ui->lsSchedule->topLevelItem(i)->text(1) + "/" +
                        panel->ui->lsSchedule->topLevelItem(i)->text(2);
        return rows;
    }
    // Making a row current is all the selection that Modify, Delete and the double-click path are
    // given here.
    void Select(int row) { panel->ui->lsSchedule->setCurrentItem(panel->ui->lsSchedule->topLevelItem(row)); }
    // A fresh TSchedule reads the database itself. The tests can then compare what was stored with
    // main->Schedules and the tree, which hold the panel's copy in memory.
    QVector<TScheduleRecord> Stored()
    {
        TSchedule store;
        store.LoadSchedules();
        return store.TakeList();
    }

    int32_t existingId = 0;
    std::unique_ptr<TfrmMain> main;
    TfrmSchedule* panel = nullptr;  // owned by main
};

}  // namespace

TEST_F(SchedulePanel, ListsTheSchedulesOfTheModel)
{
    EXPECT_EQ(Rows(), QStringList({"Existing/from before"}));
    EXPECT_EQ(panel->ui->lsSchedule->headerItem()->text(1), "Name");
    EXPECT_EQ(panel->ui->lsSchedule->headerItem()->text(2), "Description");
}

TEST_F(SchedulePanel, CreateStoresTheScheduleAndAppendsIt)
{
    EditorAnswer answer([](TfrmScheduleEditor& e) {
        EXPECT_EQ(e.Mode, TfrmScheduleEditor::emNew);
        NameAndOk(e, "New one");
    });
    QTest::mouseClick(panel->ui->btSDCreate, Qt::LeftButton);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(Rows(), QStringList({"Existing/from before", "New one/"}));
    const QVector<TScheduleRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].sname, "New one");
    // A schedule made with only a name stores 500 for saverinterval, the value the editor supplies
    // by default.
    EXPECT_EQ(stored[1].saverinterval, 500);
    // The appended in-memory entry must carry the id the store returned, not a placeholder. Later
    // Modify and Delete calls depend on that id.
    EXPECT_EQ(main->Schedules[1].sid, stored[1].sid);
    EXPECT_GT(stored[1].sid, existingId);
}

TEST_F(SchedulePanel, ANewScheduleIsModifiedAndDeletedUnderItsStoredId)
{
    EditorAnswer create([](TfrmScheduleEditor& e) { NameAndOk(e, "Made now"); });
    QTest::mouseClick(panel->ui->btSDCreate, Qt::LeftButton);
    ASSERT_TRUE(create.answered);

    // Row 1 is the schedule just created. If its in-memory id did not match the stored one, the
    // update would miss it and stored[1].sdesc would stay empty.
    Select(1);
    EditorAnswer modify([](TfrmScheduleEditor& e) {
        EXPECT_EQ(e.ui->txtScheduleName->text(), "Made now");
        e.ui->txtScheduleDesc->setText("changed");
        QTest::mouseClick(e.ui->btOK, Qt::LeftButton);
    });
    QTest::mouseClick(panel->ui->btSDModify, Qt::LeftButton);
    ASSERT_TRUE(modify.answered);
    EXPECT_EQ(Rows(), QStringList({"Existing/from before", "Made now/changed"}));
    QVector<TScheduleRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].sdesc, "changed");
    // After a modify the selection is cleared, so a following Delete needs a fresh Select.
    EXPECT_TRUE(panel->ui->lsSchedule->selectedItems().isEmpty());

    Select(1);
    QTest::mouseClick(panel->ui->btSDDelete, Qt::LeftButton);
    // boxes records every message box the fixture intercepted. An empty list means Delete asked no
    // confirmation.
    EXPECT_TRUE(boxes.shown.isEmpty());  // no question
    EXPECT_EQ(Rows(), QStringList({"Existing/from before"}));
    stored = Stored();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].sid, existingId);
}

TEST_F(SchedulePanel, DoubleClickModifies)
{
    EditorAnswer modify([](TfrmScheduleEditor& e) {
        EXPECT_EQ(e.Mode, TfrmScheduleEditor::emModify);
        // The existing schedule was stored with the single list 8, so the editor shows exactly one
        // row of random lists.
        EXPECT_EQ(e.ui->lsRandom->topLevelItemCount(), 1);
        NameAndOk(e, "Renamed");
    });
    QTreeWidget* view = panel->ui->lsSchedule;
    const QRect rect = view->visualItemRect(view->topLevelItem(0));
    // The single click first makes the row current. The double-click then reaches the modify path
    // with a selection, as a user's would.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(modify.answered);
    EXPECT_EQ(Rows(), QStringList({"Renamed/from before"}));
    const QVector<TScheduleRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 1);  // no row added
    EXPECT_EQ(stored[0].sname, "Renamed");
    // Renaming through the editor must write back the list ids it loaded, not an empty set.
    EXPECT_EQ(stored[0].RLs, TScheduleRLs({8}));
}

TEST_F(SchedulePanel, WithoutASelectionOnlyCreateActs)
{
    bool opened = false;
    QTimer poll;
    // Polling rejects any editor that does open. A wrong opening then ends the modal loop instead
    // of hanging the test, and is still caught through opened.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* e = qobject_cast<TfrmScheduleEditor*>(QApplication::activeModalWidget())) {
            opened = true;
            e->reject();
        }
    });
    poll.start(10);
    QTest::mouseClick(panel->ui->btSDModify, Qt::LeftButton);
    QTest::mouseClick(panel->ui->btSDDelete, Qt::LeftButton);
    // The point (5, 200) lies below the one row, so the double-click lands on empty space and has
    // no item to modify.
    QTest::mouseDClick(panel->ui->lsSchedule->viewport(), Qt::LeftButton, {}, QPoint(5, 200));
    EXPECT_FALSE(opened);
    EXPECT_EQ(Stored().size(), 1);
    EXPECT_EQ(main->Schedules.size(), 1);
}

TEST_F(SchedulePanel, CancelStoresNothing)
{
    EditorAnswer create([](TfrmScheduleEditor& e) {
        e.ui->txtScheduleName->setText("never");
        QTest::mouseClick(e.ui->btCancel, Qt::LeftButton);
    });
    QTest::mouseClick(panel->ui->btSDCreate, Qt::LeftButton);
    ASSERT_TRUE(create.answered);
    // The Create was cancelled, so row 0 is still the seeded schedule.
    Select(0);
    EditorAnswer modify([](TfrmScheduleEditor& e) {
        e.ui->txtScheduleName->setText("never");
        e.reject();
    });
    QTest::mouseClick(panel->ui->btSDModify, Qt::LeftButton);
    ASSERT_TRUE(modify.answered);
    EXPECT_EQ(Rows(), QStringList({"Existing/from before"}));
    const QVector<TScheduleRecord> stored = Stored();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].sname, "Existing");
}

TEST_F(SchedulePanel, AScheduleGoneFromTheDatabaseIsNotSilentlySaved)
{
    {
        TSchedule store;
        // The row disappears only from the database; main->Schedules still holds it.
        store.DeleteSchedule(existingId);  // deleted behind the agent's back
    }
    Select(0);
    EditorAnswer modify([](TfrmScheduleEditor& e) { NameAndOk(e, "Renamed"); });
    QTest::mouseClick(panel->ui->btSDModify, Qt::LeftButton);
    ASSERT_TRUE(modify.answered);
    ASSERT_EQ(boxes.shown.size(), 1);                          // the error, shown
    EXPECT_EQ(Rows(), QStringList({"Existing/from before"}));  // the list keeps its state
    EXPECT_EQ(main->Schedules[0].sname, "Existing");
    // The failed update must not insert the schedule again, so the table stays empty.
    EXPECT_TRUE(Stored().isEmpty());
}

TEST_F(SchedulePanel, AFailedStoreLeavesTheList)
{
    // The database goes away: Create and Delete fail and change nothing in memory.
    QFile::remove(DbFile());
    EditorAnswer create([](TfrmScheduleEditor& e) { NameAndOk(e, "Lost"); });
    QTest::mouseClick(panel->ui->btSDCreate, Qt::LeftButton);
    ASSERT_TRUE(create.answered);
    Select(0);
    QTest::mouseClick(panel->ui->btSDDelete, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("Cannot find the file"));
    EXPECT_EQ(Rows(), QStringList({"Existing/from before"}));
    EXPECT_EQ(main->Schedules.size(), 1);
}

// The editor translated from a language pack: the style names may come from the pack, and the
// stored style stays the item index, also beyond a shorter list.
TEST_F(SchedulePanel, TranslatedStyleListsKeepTheStoredIndex)
{
    // The pack names only three styles, so any stored style above 2 has no text in the combo box.
    WritePack("Short",
              "[Translations]\nfrmScheduleEditor.Caption=Zeitplan\n"
              "[Style Name]\n0=Zufall\n1=Ohne\n2=Von rechts\n");
    langLib::CurrentLanguage = "Short";
    // Style 2 falls inside the translated list and shows "Von rechts". Style 151 falls beyond it,
    // shows an empty text, and OK must still leave r.Picture.style at 151.
    for (int style : {2, 151}) {
        TScheduleRecord r = main->Schedules[0];
        r.Picture.style = uint8_t(style);
        EditorAnswer answer([style](TfrmScheduleEditor& e) {
            EXPECT_EQ(e.windowTitle(), "Zeitplan");
            QComboBox* styles = e.findChild<QComboBox*>("cboxPicutreStyle");
            ASSERT_TRUE(styles);
            EXPECT_EQ(styles->count(), 3);
            EXPECT_EQ(styles->currentText(), style == 2 ? "Von rechts" : "");
            QTest::mouseClick(e.ui->btOK, Qt::LeftButton);
        });
        // Calls the editor directly instead of going through the panel. It works on the copy r, so
        // the check on r.Picture.style shows what OK wrote back.
        ASSERT_TRUE(EditSchedule(TfrmScheduleEditor::emModify, r, main->RandomLists));
        EXPECT_TRUE(answer.answered);
        EXPECT_EQ(r.Picture.style, style);
    }
}
