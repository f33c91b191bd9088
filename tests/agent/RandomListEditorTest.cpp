// The random list editors under the offscreen platform: validation, the changed flag, Save,
// moving and deleting rows, closing with changes, the file dialogs and the previews.
#include "AgentTestSupport.h"
#include "agent/dialogs/fFlashRandomListEditor.h"
#include "agent/dialogs/fPictureRandomListEditor.h"
#include "agent/dialogs/fSaverRandomListEditor.h"
#include "agent/fMain.h"
#include "core/dlgLib.h"
#include "core/formatLib.h"
#include "platform/transition/PicShow.h"
#include "support/FakeLauncher.h"
#include "support/FakeSaver.h"
#include "support/FakeShockwaveFlash.h"
#include "support/WaitUntil.h"
#include "ui_fRandomListEditor.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTest>

using kvtest::AgentFixture;

namespace {

class RandomListEditor : public AgentFixture {
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        MakeDb();
    }

    // A picture file in the pictures folder; returns its path.
    QString Picture(const QString& name, QSize size = QSize(64, 48))
    {
        // The pictures folder doubles as a folder entry in several tests, so the files made here
        // sit beside that folder entry in the lists.
        const QString path = Pics() + "/" + name;
        // Each picture is solid red at the given size; the small default keeps the files light,
        // while the preview test passes 1024x768 to see the picture read smaller than its full
        // size.
        kvtest::WritePicture(path, Qt::red, size);
        return path;
    }

    // Opens the editor as the panel does for an existing list.
    void Open(TfrmRandomListEditor& e, const QStringList& files, const QString& name = "Mine", uint8_t mode = 2)
    {
        // RandomLists must be set before Save runs, since Save adds a new list to the fixture's
        // vector or replaces the matching entry there.
        e.RandomLists = &lists;
        // Several tests call Open twice on one editor, so it is reset here before the name, files
        // and mode are filled in.
        e.ClearEditor();
        e.ui->txtName->setText(name);
        // Files is set directly rather than through the dialogs; the rows are built from it when
        // the editor shows, so a test that appends to Files later calls RefreshFileList itself.
        e.Files = files;
        // With the default mode 2 and a ListId, Save replaces that entry; the tests that store a
        // new list pass 1, and then an old ListId such as 77 is ignored.
        e.Mode = mode;
        e.show();
        // The show-time work (validation, rows, preview controls) is done once the window is
        // exposed; an ASSERT failure here only leaves this helper, so the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    }

    void Select(TfrmRandomListEditor& e, const QVector<int>& rows)
    {
        QItemSelectionModel* sel = e.ui->lsFiles->selectionModel();
        // Clearing first makes the selection exactly the given rows, whatever an earlier call or
        // the show left selected.
        sel->clearSelection();
        // Each row is selected by its own call, so each one emits its own selection change; the
        // preview test relies on this to get one launch per row.
        for (int r : rows)
            sel->select(e.FileList().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QStringList Rows(TfrmRandomListEditor& e)
    {
        QStringList paths;
        // Paths come from the model, not from Files, so comparing the result with e.Files checks
        // that the rows follow the list.
        for (int r = 0; r < e.FileList().rowCount(); ++r) paths << e.FileList().Path(r);
        return paths;
    }

    QStringList BoxTexts() const
    {
        QStringList texts;
        // Message box texts in the order they were shown; tests that need a fresh record clear
        // boxes.shown first.
        for (const auto& b : boxes.shown) texts << b.text;
        return texts;
    }

    QVector<TRLItem> Stored()
    {
        // A new controller for each call, so the result is what reached the store, not the
        // editor's in-memory lists.
        TDbController db;
        return db.LoadRandomLists();
    }

    // Each editor is handed this vector in Open; Save tests read it back to see an added or
    // replaced entry.
    QVector<TRLItem> lists;
};

}  // namespace

TEST_F(RandomListEditor, OpensUnchangedWithItsRowsAndTotal)
{
    const QString a = Picture("a.jpg"), b = Picture("b.bmp");
    TfrmPictureRandomListEditor e;
    // The folder sits between the two pictures and counts as an item.
    Open(e, {a, Pics(), b});
    // Filling the name and files in Open is not a change: the flag stays clear and Save stays
    // disabled.
    EXPECT_FALSE(e.Changed);
    EXPECT_FALSE(e.ui->btSave->isEnabled());
    EXPECT_EQ(e.Kind, 3);
    EXPECT_EQ(e.windowTitle(), "Picture RandomList Editor");
    EXPECT_EQ(Rows(e), QStringList({a, Pics(), b}));
    // Three items, but the bytes are only those of a and b; the folder entry adds no size to the
    // total.
    const int64_t total = QFileInfo(a).size() + QFileInfo(b).size();
    EXPECT_EQ(e.ssTotal->text(), "Total 3 items (" + SizeInKB(total) + ")");
    // Names: titles in upper case, a folder as its path; the type and the hidden path.
    EXPECT_EQ(e.FileList().index(0, TFileListModel::colName).data().toString(), "A.JPG");
    EXPECT_EQ(e.FileList().index(1, TFileListModel::colName).data().toString(), Pics());
    EXPECT_EQ(e.FileList().index(2, TFileListModel::colPath).data().toString(), b);
    EXPECT_TRUE(e.ui->lsFiles->isColumnHidden(TFileListModel::colPath));

    // One typed character in the description is enough to set the flag and enable Save.
    QTest::keyClicks(e.ui->txtDesc, "x");
    EXPECT_TRUE(e.Changed);
    EXPECT_TRUE(e.ui->btSave->isEnabled());
}

TEST_F(RandomListEditor, ViewSwitchesBetweenNamesAndPathsAsStored)
{
    const QString a = Picture("Mixed.Jpg");
    TfrmPictureRandomListEditor e;
    Open(e, {a});
    e.ui->actViewPath->trigger();
    EXPECT_FALSE(e.ViewFileName());
    // In the path view the name column shows the path exactly as stored, with no upper-casing.
    EXPECT_EQ(e.FileList().index(0, TFileListModel::colName).data().toString(), a);
    EXPECT_TRUE(e.ui->actViewPath->isChecked());
    EXPECT_FALSE(e.ui->actViewName->isChecked());
    // Either item flips the view.
    for (QAction* item : {e.ui->actViewName, e.ui->actViewPath, e.ui->actViewName}) item->trigger();
    EXPECT_TRUE(e.ViewFileName());
    EXPECT_TRUE(e.ui->actViewName->isChecked());
    EXPECT_FALSE(e.ui->actViewPath->isChecked());
    // Back in the name view, "Mixed.Jpg" shows as "MIXED.JPG".
    EXPECT_EQ(e.FileList().index(0, TFileListModel::colName).data().toString(), "MIXED.JPG");
}

TEST_F(RandomListEditor, AnInvalidEntryEndsTheViewButSaveKeepsEveryEntry)
{
    const QString a = Picture("a.jpg"), c = Picture("c.jpg");
    const QString gone = install.path() + "/gone-folder";
    TfrmPictureRandomListEditor e;
    // The folder is never created, so the middle entry fails validation.
    Open(e, {a, gone, c}, "Mine", 1);
    EXPECT_EQ(BoxTexts(), QStringList({"This is not a folder or a validate randomlist picture file"}));
    // Only the entry before the bad one is listed; c, after it, is left out of the rows.
    EXPECT_EQ(Rows(e), QStringList({a}));
    e.ui->txtDesc->setText("d");
    e.ui->btSave->click();
    ASSERT_EQ(Stored().size(), 1);
    // Save writes Files, not the rows, so all three entries are stored in order.
    EXPECT_EQ(Stored()[0].Items.Strings(), QStringList({a, gone, c}));
    EXPECT_FALSE(e.isVisible());
}

// One refused Save: the name to use, whether the list gets a file, and the single message
// expected.
struct SaveCase {
    const char* name;
    bool withFiles;
    const char* warning;
};

TEST_F(RandomListEditor, SaveRefusesAnEmptyNameOrAnEmptyListAndStaysChanged)
{
    const SaveCase cases[] = {
        {"", true, "Please input the name!"},
        {"Named", false, "There is no file in the list!"},
    };
    const QString a = Picture("a.jpg");
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.warning);
        // Cleared for each case so that each one sees exactly its own message.
        boxes.shown.clear();
        TfrmPictureRandomListEditor e;
        Open(e, c.withFiles ? QStringList{a} : QStringList{}, c.name, 1);
        // A change is made first, so the refusal is what keeps the editor open and the flag set.
        e.ui->txtDesc->setText("changed");
        e.ui->btSave->click();
        EXPECT_EQ(BoxTexts(), QStringList({c.warning}));
        EXPECT_TRUE(e.isVisible());
        EXPECT_TRUE(e.Changed);
        EXPECT_TRUE(e.ui->btSave->isEnabled());
        // Nothing is written when Save is refused.
        EXPECT_TRUE(Stored().isEmpty());
    }
}

TEST_F(RandomListEditor, SaveOfANewListStoresItAddsItAndTellsThePanel)
{
    const QString a = Picture("a.jpg");
    TfrmPictureRandomListEditor e;
    int saved = 0;
    // Counts the calls, so the test checks that the panel is told exactly once.
    e.OnSaved = [&] { ++saved; };
    e.ListId = 77;  // left over from an earlier opening: never used for a new list
    Open(e, {a, Pics()}, "Holiday", 1);
    e.ui->txtDesc->setText("Sea");
    // Return goes to the dialog itself, not to a focused button.
    QTest::keyClick(&e, Qt::Key_Return);  // Save is the default button
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_FALSE(e.isVisible());
    EXPECT_FALSE(e.Changed);
    EXPECT_EQ(saved, 1);
    const QVector<TRLItem> stored = Stored();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].Name, "Holiday");
    EXPECT_EQ(stored[0].Description, "Sea");
    EXPECT_EQ(stored[0].FormType, 3);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].rlsId, stored[0].rlsId);
    // The new entry takes its id from the store, not from the leftover ListId.
    EXPECT_NE(lists[0].rlsId, 77);
    EXPECT_EQ(lists[0].Items.Strings(), QStringList({a, Pics()}));

    // The stored kinds come from the entries' names again: a picture, a folder.
    TDbController db;
    // Ordered by orderId so the kinds come out in list order.
    auto rs = db.OpenQuery("SELECT ItemName, ItemType FROM RandomList ORDER BY orderId");
    QList<int> kinds;
    for (; !rs->Eof(); rs->MoveNext()) kinds << rs->Fields("ItemType").Value().toInt();
    EXPECT_EQ(kinds, QList<int>({3, 5}));
}

TEST_F(RandomListEditor, SaveOfAnExistingListReplacesItsRecord)
{
    const QString a = Picture("a.jpg"), b = Picture("b.jpg");
    TRLItem first;
    first.Name = "Old";
    first.FormType = 3;
    first.Items = THashedStringList({a});
    {
        TDbController db;
        first.rlsId = uint16_t(db.AddRandomList(first));
    }
    lists = {first};
    TfrmPictureRandomListEditor e;
    // ListId is set before Open, which keeps the default mode 2, so Save replaces this record.
    e.ListId = first.rlsId;
    Open(e, {a}, "Old");
    e.Files << b;
    // Appending to Files alone does not rebuild the rows.
    e.RefreshFileList();
    e.ui->txtName->setText("New");
    e.ui->btSave->click();
    // Still one entry in lists: the record was replaced, not added.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].Name, "New");
    EXPECT_EQ(lists[0].Items.Strings(), QStringList({a, b}));
    EXPECT_EQ(Stored()[0].Items.Strings(), QStringList({a, b}));
}

// One move: the rows to select, the direction, and the base names expected afterwards.
struct MoveCase {
    const char* name;
    QVector<int> selected;
    bool down;
    QStringList expected;
};

TEST_F(RandomListEditor, MoveWorksOnEverySelectedRow)
{
    // Worked cases from A B C D: B and C down pass D, giving A D B C; first two up leaves A at the
    // top while B moves above it, giving B A C D; D down stays where it is.
    const MoveCase cases[] = {
        {"B C down", {1, 2}, true, {"A", "D", "B", "C"}},      {"B C up", {1, 2}, false, {"B", "C", "A", "D"}},
        {"first two up", {0, 1}, false, {"B", "A", "C", "D"}}, {"last down", {3}, true, {"A", "B", "C", "D"}},
        {"A down", {0}, true, {"B", "A", "C", "D"}},
    };
    QStringList abcd;
    for (const char* n : {"A", "B", "C", "D"}) abcd << Picture(QString(n) + ".jpg");
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmPictureRandomListEditor e;
        Open(e, abcd);
        Select(e, c.selected);
        (c.down ? e.ui->actMovedown : e.ui->actMoveup)->trigger();
        QStringList names;
        // completeBaseName turns ".../A.jpg" into "A" for comparison with the expected names.
        for (const QString& f : e.Files) names << QFileInfo(f).completeBaseName();
        EXPECT_EQ(names, c.expected);
        EXPECT_EQ(Rows(e), e.Files);
        // Set after every move, even "last down", which leaves the order as it was.
        EXPECT_TRUE(e.Changed);
    }
}

TEST_F(RandomListEditor, DeleteRemovesTheSelectedRowsByPosition)
{
    // A.jpg and a.jpg are two distinct files here, and b is listed twice.
    const QString upper = Picture("A.jpg"), lower = Picture("a.jpg"), b = Picture("b.jpg");
    TfrmPictureRandomListEditor e;
    Open(e, {upper, lower, b, b});
    Select(e, {1, 3});  // "a.jpg" (not "A.jpg") and the second copy of b
    e.ui->lsFiles->setFocus();
    QTest::keyClick(e.ui->lsFiles, Qt::Key_Delete);
    // Removal goes by row: the first copy of b at row 2 stays, although its path equals the
    // deleted one.
    EXPECT_EQ(e.Files, QStringList({upper, b}));
    EXPECT_EQ(Rows(e), e.Files);

    Select(e, {0, 1});
    e.ui->btDelete->click();
    EXPECT_TRUE(e.Files.isEmpty());
    e.ui->btDelete->click();  // nothing selected: nothing happens
    // An empty selection brings no message.
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(RandomListEditor, ClearEmptiesTheListAndMarksItChanged)
{
    TfrmPictureRandomListEditor e;
    Open(e, {Picture("a.jpg")});
    e.ui->btClear->click();
    EXPECT_TRUE(e.Files.isEmpty());
    EXPECT_EQ(e.FileList().rowCount(), 0);
    EXPECT_TRUE(e.Changed);
}

TEST_F(RandomListEditor, EscapeWithChangesAsksAndTheAnswerDecides)
{
    const QString a = Picture("a.jpg");
    TfrmPictureRandomListEditor e;
    Open(e, {a}, "Mine", 1);
    QTest::keyClicks(e.ui->txtDesc, "more");

    // The answer applies to the next message box shown.
    boxes.Answer(mrCancel);
    // With changes, Escape asks; the Cancel answer keeps the editor open.
    QTest::keyClick(&e, Qt::Key_Escape);
    EXPECT_EQ(BoxTexts(), QStringList({m_HasModified}));
    EXPECT_TRUE(e.isVisible());

    boxes.Answer(mrNo);
    e.ui->btCancel->click();
    EXPECT_FALSE(e.isVisible());
    // No closes without storing the list.
    EXPECT_TRUE(Stored().isEmpty());

    // Without changes, Cancel closes at once.
    boxes.shown.clear();
    // A fresh Open clears the change, so Cancel then shows no question.
    Open(e, {a});
    e.ui->btCancel->click();
    EXPECT_FALSE(e.isVisible());
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// In the agent, Enter on a button that has the focus presses that button, not the default Save:
// Cancel asks about the changes, Delete deletes the selected row; in a text box Enter still saves.
TEST_F(RandomListEditor, EnterPressesTheFocusedButton)
{
    TfrmMain main;  // sets the agent's key handling up
    const QString a = Picture("a.jpg"), b = Picture("b.jpg");
    TfrmPictureRandomListEditor e;
    Open(e, {a, b}, "Mine", 1);
    // Activating the editor sends the key presses below to the widget that has the focus.
    e.activateWindow();
    QApplication::setActiveWindow(&e);

    Select(e, {0});
    e.ui->btDelete->setFocus();
    QTest::keyClick(e.ui->btDelete, Qt::Key_Return);
    // Return on Delete removes the selected row a; the editor stays open and nothing is stored.
    EXPECT_EQ(e.Files, QStringList({b}));
    EXPECT_TRUE(e.isVisible());
    EXPECT_TRUE(Stored().isEmpty());

    boxes.Answer(mrNo);
    e.ui->btCancel->setFocus();
    QTest::keyClick(e.ui->btCancel, Qt::Key_Return);
    // Return on Cancel asks about the deleted row; No closes without storing.
    EXPECT_EQ(BoxTexts(), QStringList({m_HasModified}));
    EXPECT_FALSE(e.isVisible());
    EXPECT_TRUE(Stored().isEmpty());

    Open(e, {a}, "Mine", 1);
    QTest::keyClicks(e.ui->txtName, "s");
    QTest::keyClick(e.ui->txtName, Qt::Key_Return);
    // Typing into the name makes a change, and Return there stores the list.
    EXPECT_EQ(Stored().size(), 1) << "Enter in a text box presses the default button, Save";
}

TEST_F(RandomListEditor, CloseWithYesSavesOrStaysOpenWhenTheNameIsEmpty)
{
    const QString a = Picture("a.jpg");
    TfrmPictureRandomListEditor e;
    Open(e, {a}, "", 1);
    e.ui->txtDesc->setText("d");
    boxes.Answer(mrYes);
    e.close();
    // Yes leads to a save attempt, and the empty name adds the name warning.
    EXPECT_EQ(BoxTexts(), QStringList({m_HasModified, m_InputName}));
    // A refused save keeps the editor open.
    EXPECT_TRUE(e.isVisible());

    e.ui->txtName->setText("Named");
    boxes.Answer(mrYes);
    e.close();
    // With a name, Yes stores the list and the close goes ahead.
    EXPECT_FALSE(e.isVisible());
    ASSERT_EQ(Stored().size(), 1);
    EXPECT_EQ(Stored()[0].Name, "Named");
}

TEST_F(RandomListEditor, FromFileRefusesTheScreenSaverOfThisSystem)
{
    FakeFileDialogService dialogs;
    const QString dir = install.path() + "/savers";
    // A folder that carries the saver's file name.
    QDir().mkpath(dir + "/TovraSaver.scr");
    // Only stars.scr is accepted; the name in another case, a name that contains it, and a file
    // inside the like-named folder are all refused.
    const QStringList chosen = {dir + "/TovraSaver.SCR", dir + "/stars.scr", dir + "/mytovrasaver.scr",
                                dir + "/TovraSaver.scr/inner.scr"};
    // A single answer is queued, so the second trigger below gets none, as a cancelled dialog
    // would.
    dialogs.files.enqueue(chosen);
    TfrmSaverRandomListEditor e;
    Open(e, {});
    e.ui->actAddFromFile->trigger();
    EXPECT_EQ(e.Files, QStringList({dir + "/stars.scr"}));
    EXPECT_EQ(dialogs.filters, QStringList({"Screensaver Files (*.scr)"}));
    EXPECT_TRUE(e.Changed);

    // A cancelled dialog changes nothing.
    e.SetChangedValue(false);
    e.ui->actAddFromFile->trigger();
    EXPECT_EQ(e.Files.size(), 1);
    EXPECT_FALSE(e.Changed);
}

TEST_F(RandomListEditor, FromFileAndFromDirectoryUseTheKindsFilters)
{
    FakeFileDialogService dialogs;
    const QString a = Picture("a.jpg");
    dialogs.files.enqueue(QStringList{a});
    dialogs.folders.enqueue(Pics());
    TfrmPictureRandomListEditor e;
    Open(e, {});
    e.ui->actAddFromFile->trigger();
    e.ui->actAddFromDir->trigger();
    EXPECT_EQ(e.Files, QStringList({a, Pics()}));
    // The folder chooser records no filter, so only the file dialog's filter is here.
    ASSERT_EQ(dialogs.filters.size(), 1);
    EXPECT_EQ(dialogs.filters[0],
              "All (*.jpg *.jpeg *.bmp *gif);;JPEG Image File (*.jpg *.jpeg);;Bitmaps (*.bmp);;GIF Image File (*.gif)");

    TfrmFlashRandomListEditor f;
    kvtest::FakeShockwaveFlash* flash = nullptr;
    // The maker must be installed before the Flash editor shows, since the control is made then.
    platform::SetFlashControlMakerForTesting([&](QWidget*) {
        auto made = std::make_unique<kvtest::FakeShockwaveFlash>();
        flash = made.get();
        return made;
    });
    Open(f, {});
    f.ui->actAddFromFile->trigger();
    EXPECT_EQ(dialogs.filters.last(), "Flash Files (*.swf)");
    f.reject();
    // Reset to empty so that later tests do not use this maker.
    platform::SetFlashControlMakerForTesting({});
}

TEST_F(RandomListEditor, SelectingAPictureShowsItsDateTitleAndSize)
{
    const QString big = Picture("big.bmp", QSize(1024, 768));
    TfrmPictureRandomListEditor e;
    Open(e, {Pics(), big});
    Select(e, {1});
    // Width and height joined by a capital X.
    EXPECT_EQ(e.ssDimension->text(), "1024X768");
    EXPECT_EQ(e.ssFileName->text(), "big.bmp");
    EXPECT_FALSE(e.ssFileDate->text().isEmpty());
    // The preview reads the picture at no more than it shows it (a small box), not whole.
    const QSize control = e.PicShow->size() * e.PicShow->devicePixelRatio();
    const QSize shown =
        TPicShow::PictureRect(QSize(1024, 768), control, e.PicShow->Center(), e.PicShow->Stretch()).size();
    const QSize read = e.PicShow->Picture().size();
    ASSERT_LT(shown.width(), 1024);
    EXPECT_LT(read.width(), 1024);
    EXPECT_GE(read.width(), shown.width());
    EXPECT_GE(read.height(), shown.height());
    // The smaller picture keeps 1024:768, about 1.333, to within 0.02.
    EXPECT_NEAR(double(read.width()) / read.height(), 1024.0 / 768, 0.02);

    EXPECT_FALSE(e.ssFileGlyph->pixmap().isNull());  // the row's icon

    // A folder row leaves the panes and the preview as they were.
    Select(e, {0});
    EXPECT_EQ(e.ssFileName->text(), "big.bmp");
    // The preview still holds the earlier picture at the same size.
    EXPECT_EQ(e.PicShow->Picture().size(), read);

    // A GIF, whose size is not read, shows no size rather than the last picture's.
    const QString gif = Pics() + "/anim.gif";
    {
        QFile f(gif);  // a 1x1 GIF
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QByteArray::fromHex("474946383961010001008000000000"
                                "00ffffff21f90401000000002c00000000010001000002024401003b"));
    }
    e.Files << gif;
    // The new file appears as row 2 only after the rows are rebuilt.
    e.RefreshFileList();
    Select(e, {2});
    EXPECT_EQ(e.ssFileName->text(), "anim.gif");
    // The message prints any leftover text if the check fails.
    EXPECT_TRUE(e.ssDimension->text().isEmpty()) << e.ssDimension->text().toStdString();

    // The next list opened shows nothing of this one's files.
    e.reject();
    Open(e, {});
    for (QLabel* pane : {e.ssFileDate, e.ssFileName, e.ssDimension}) EXPECT_TRUE(pane->text().isEmpty());
    EXPECT_TRUE(e.ssFileGlyph->pixmap().isNull());
}

// Rows selected together (all, a range) start one preview, of the last file among them; rows
// selected one after another each start their own.
TEST_F(RandomListEditor, RowsSelectedTogetherPreviewTheLastFileOnce)
{
    kvtest::FakeLauncher launcher;
    QStringList savers;
    for (const char* name : {"a.scr", "b.scr", "c.scr"}) {
        savers << install.path() + "/" + name;
        // The marker path is never waited on; only the launches are recorded.
        ASSERT_TRUE(kvtest::WriteFakeSaver(savers.last(), install.path() + "/never"));
    }
    TfrmSaverRandomListEditor e;
    Open(e, {savers[0], savers[1], savers[2], install.path()});
    // Row 3 is a folder, so the last file among the selected rows is c, and it is the only one
    // launched.
    e.ui->lsFiles->selectAll();
    ASSERT_EQ(launcher.calls.size(), 1);
    EXPECT_EQ(launcher.calls[0].program, savers[2]);
    EXPECT_EQ(e.ssFileName->text(), "c.scr");

    launcher.calls.clear();
    // Select picks rows one at a time, so each row starts its own preview: two launches, in row
    // order.
    Select(e, {0, 1});  // one row after the other
    ASSERT_EQ(launcher.calls.size(), 2);
    EXPECT_EQ(launcher.calls[0].program, savers[0]);
    EXPECT_EQ(launcher.calls[1].program, savers[1]);
    e.reject();
}

TEST_F(RandomListEditor, OnlyTheScreenSaverEditorOffersConfig)
{
    TfrmSaverRandomListEditor s;
    TfrmPictureRandomListEditor p;
    // Neither editor is shown, so the visibility of the config item is fixed when each editor is
    // built.
    EXPECT_TRUE(s.mnuConfig->isVisible());
    EXPECT_FALSE(p.mnuConfig->isVisible());
    EXPECT_EQ(s.windowTitle(), "Screensaver RandomList Editor");
}

TEST_F(RandomListEditor, FlashControlIsMadeAtEachShowAndStoppedAtClose)
{
    // Each control leaves its calls in the log when it is destroyed.
    struct LoggedFlash : kvtest::FakeShockwaveFlash {
        // The control appends its calls to the shared log when destroyed, so the log's size counts
        // the controls ended so far.
        explicit LoggedFlash(QList<QStringList>& log) : log_(log) {}
        ~LoggedFlash() override { log_ << calls; }
        QList<QStringList>& log_;
    };
    QList<QStringList> ended;
    int made = 0;
    // Counts the controls made, one for each show.
    platform::SetFlashControlMakerForTesting([&](QWidget*) {
        ++made;
        return std::make_unique<LoggedFlash>(ended);
    });
    const QString movie = install.path() + "/m.swf";
    ASSERT_TRUE(QFile::copy(kvtest::DataPath("swf/blinker.swf"), movie));
    TfrmFlashRandomListEditor e;
    // One control is made when the editor shows.
    Open(e, {movie});
    EXPECT_EQ(made, 1);
    ASSERT_NE(e.Flash(), nullptr);
    Select(e, {0});
    // The editor is unchanged, so Cancel closes it at once and destroys the control.
    e.ui->btCancel->click();
    EXPECT_EQ(e.Flash(), nullptr);
    ASSERT_EQ(ended.size(), 1);
    // Settings, the movie and Play on selection, then Stop before the control goes.
    EXPECT_EQ(ended[0], QStringList({"ScaleMode=0", "Loop=false", "Movie=" + movie, "Play", "Stop"}));

    Open(e, {movie});  // a fresh control for the next showing
    EXPECT_EQ(made, 2);
    e.reject();
    // reject ends the second control too.
    EXPECT_EQ(ended.size(), 2);
    platform::SetFlashControlMakerForTesting({});
}

// The screen saver of the selected row draws its preview into the pane; closing the editor
// ends it.
TEST_F(RandomListEditor, ScreenSaverPreviewGetsThePaneAndEndsWithTheEditor)
{
    const QString saver = install.path() + "/stand-in.scr";
    const QString marker = install.path() + "/started";
    ASSERT_TRUE(kvtest::WriteFakeSaver(saver, marker));
    TfrmSaverRandomListEditor e;
    Open(e, {saver});
    Select(e, {0});
    // The saver runs as its own process, so the marker file appears some time after the selection.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return QFile::exists(marker); }));
    const WId pane = e.ui->palPreview->winId();
    // The marker holds the program path, then "|/p " and the preview pane's window id, then a
    // newline.
    EXPECT_EQ(kvtest::ReadAll(marker), (saver + "|/p " + QString::number(pane) + "\n").toUtf8());
    const QList<qint64> pids = kvtest::FakeSaverPids(marker);
    // The saver leaves two process ids; both must end once the editor closes.
    ASSERT_EQ(pids.size(), 2);
    EXPECT_TRUE(kvtest::ProcessAlive(pids[0]));

    // The editor is unchanged, so no question comes; if one did, Cancel would keep the editor open
    // and the next check would fail.
    boxes.Answer(mrCancel);  // unchanged: no question
    e.ui->btCancel->click();
    EXPECT_FALSE(e.isVisible());
    EXPECT_TRUE(kvtest::WaitUntil([&] { return !kvtest::ProcessAlive(pids[0]) && !kvtest::ProcessAlive(pids[1]); }));
}

TEST_F(RandomListEditor, TranslatesItselfFromTheLanguagePackWhenShown)
{
    CopyPack("Deutsch");
    // Set before the editor is built; the texts are translated when it shows.
    langLib::CurrentLanguage = "Deutsch";
    TfrmPictureRandomListEditor e;
    Open(e, {});
    EXPECT_EQ(e.windowTitle(), "Bilder-Zufallsliste bearbeiten");
    EXPECT_EQ(e.ui->labTitle->text(), "Bilder-Zufallsliste bearbeiten");
    EXPECT_EQ(e.ui->labDescription->text(), "Beschrei&bung:");
    EXPECT_EQ(e.ui->btSave->text(), "&Speichern");
    EXPECT_EQ(e.ui->btAddItems->text(), "&Hinzuf\u00fcgen...");
    // The Type column's header comes from the pack as well.
    EXPECT_EQ(e.FileList().headerData(TFileListModel::colType, Qt::Horizontal, Qt::DisplayRole).toString(), "Typ");
}

TEST_F(RandomListEditor, ConfigStartsTheSelectedScreenSaverForItsSettings)
{
    kvtest::FakeLauncher launcher;
    const QString saver = install.path() + "/stars.scr";
    ASSERT_TRUE(kvtest::WriteFakeSaver(saver, install.path() + "/never"));
    TfrmSaverRandomListEditor e;
    Open(e, {install.path(), saver});
    e.ui->actConfig->trigger();  // nothing selected
    Select(e, {0});              // a folder
    e.ui->actConfig->trigger();
    // With no row selected, or a folder row selected, Config starts nothing.
    EXPECT_TRUE(launcher.calls.isEmpty());
    Select(e, {1});
    ASSERT_EQ(launcher.calls.size(), 1);  // the preview
    // The one call so far is the preview, given /p and the pane's window id.
    EXPECT_EQ(launcher.calls[0].arguments, QStringList({"/p", QString::number(e.ui->palPreview->winId())}));
    e.mnuConfig->trigger();
    ASSERT_EQ(launcher.calls.size(), 2);
    EXPECT_EQ(launcher.calls[1].kind, kvtest::FakeLauncher::Call::Detached);
    EXPECT_EQ(launcher.calls[1].program, saver);
    // Config starts the saver detached and with no arguments, unlike the preview.
    EXPECT_TRUE(launcher.calls[1].arguments.isEmpty());
    e.reject();
}
