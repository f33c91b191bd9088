// The file search: the folder walk itself, and the dialog under the offscreen platform (its
// status texts, ticks, OK into the editor, folder history, Stop and closing mid-search, and
// the previews).
#include "AgentTestSupport.h"
#include "agent/dialogs/fPictureRandomListEditor.h"
#include "agent/dialogs/fSaverRandomListEditor.h"
#include "agent/dialogs/fSearch.h"
#include "core/dlgLib.h"
#include "platform/transition/PicShow.h"
#include "support/FakeLauncher.h"
#include "support/WaitUntil.h"
#include "ui_fRandomListEditor.h"
#include "ui_fSearch.h"

#include <QLabel>
#include <QTest>

using kvtest::AgentFixture;

#include <fcntl.h>
#include <unistd.h>

namespace {

// Creates an empty file at the path, first making its parent folders so nested names such as
// "sub/deep/d.bmp" work; if the open fails, the fatal failure returns only from this helper, not
// from the calling test.
void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Runs SearchFolder synchronously with a stop flag that is never set, collecting each found file's
// Path in the order the callback receives them; by the expectations below, kind 3 takes pictures
// and kind 1 takes .scr files.
QStringList Search(const QString& folder, bool recurse, uint8_t kind)
{
    std::atomic<bool> stop{false};
    QStringList found;
    SearchFolder(folder, recurse, kind, stop, [&](TFoundFile&& f) { found << f.Path; });
    return found;
}

// Each test gets a fresh database, a "tree" folder under the install path as its search root, and
// a picture list editor wired to the fixture's list store.
class SearchDialog : public AgentFixture {
protected:
    void SetUp() override
    {
        AgentFixture::SetUp();
        MakeDb();
        // The trailing separator lets root + "a.jpg" spell exactly the paths the search reports.
        root = install.path() + "/tree/";
        editor.RandomLists = &lists;
        // The editor is never shown here, so its kind is set by hand.
        editor.Kind = 3;  // as its showing sets it
    }

    // A dialog for the editor's kind, shown.
    std::unique_ptr<TfrmSearch> Open(TfrmRandomListEditor& e)
    {
        // The dialog is built from the editor it will add to; the test at the end shows it taking
        // the editor's kind and having the editor as parent.
        auto d = std::make_unique<TfrmSearch>(e);
        d->show();
        return d;
    }

    // Sets the folder text and the sub-folder box, clicks Search, and waits up to 10 s for the run
    // to end; a timeout records a fatal failure and returns from this helper.
    void RunSearch(TfrmSearch& d, const QString& folder, bool recurse)
    {
        d.ui->cboxFolder->setEditText(folder);
        d.ui->chkSubFolder->setChecked(recurse);
        d.ui->btSearch->click();
        ASSERT_TRUE(d.WaitForSearch(10000));
    }

    QStringList Rows(TfrmSearch& d)
    {
        QStringList rows;
        // Row titles in model order, which the tests compare against the order of Results.
        for (int i = 0; i < d.Found().rowCount(); ++i) rows << d.Found().Title(i);
        return rows;
    }

    void ClickRow(TfrmSearch& d, int row)
    {
        // Clicks the centre of the row's rectangle in the list's viewport, as a user would, so the
        // dialog's own click handling runs.
        const QRect r = d.ui->lsSearch->visualRect(d.Found().index(row));
        QTest::mouseClick(d.ui->lsSearch->viewport(), Qt::LeftButton, {}, r.center());
    }

    QStringList History(TfrmSearch& d)
    {
        QStringList items;
        // Folder history as the combo box holds it, top item first.
        for (int i = 0; i < d.ui->cboxFolder->count(); ++i) items << d.ui->cboxFolder->itemText(i);
        return items;
    }

    QString root;
    QVector<TRLItem> lists;
    TfrmPictureRandomListEditor editor;
};

}  // namespace

TEST_F(SearchDialog, WalkTakesTheKindsFilesFolderFirstAndSkipsOddSubFolders)
{
    // The tree mixes an upper-case extension, a hidden file, a text file, nested folders, a hidden
    // folder, a folder made read-only below, and .scr names; the expected lists leave out
    // everything under .dot and ro and drop "TovraSaver.SCR" while keeping "mytovrasaver.scr".
    for (const char* f : {"a.jpg", "b.GIF", "note.txt", ".hidden.jpg", "sub/c.jpeg", "sub/deep/d.bmp", ".dot/e.jpg",
                          "ro/f.jpg", "x.scr", "TovraSaver.SCR", "mytovrasaver.scr", "sub/y.scr"})
        Touch(root + f);
    QDir().mkpath(root + "named.jpg");  // a folder named like a picture is taken as one
    // Leaves ro readable and enterable for everyone but writable by no one.
    ASSERT_TRUE(QFile::setPermissions(root + "ro", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // The link points at sub, yet the deep result below lists sub's files once, so the walk does
    // not go through it.
    ASSERT_TRUE(QFile::link(root + "sub", root + "link"));

    // Takes its list by value, so the walk order kept in deep is not disturbed.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // Without recursion only top-level entries match: note.txt and x.scr are of other kinds, and
    // the folder named.jpg counts like a file.
    EXPECT_EQ(sorted(Search(root, false, 3)),
              sorted({root + "a.jpg", root + "b.GIF", root + ".hidden.jpg", root + "named.jpg"}));
    const QStringList deep = Search(root, true, 3);
    EXPECT_EQ(sorted(deep), sorted({root + "a.jpg", root + "b.GIF", root + ".hidden.jpg", root + "named.jpg",
                                    root + "sub/c.jpeg", root + "sub/deep/d.bmp"}));
    // A folder's own files come before those of its sub-folders, depth first.
    EXPECT_EQ(deep.mid(4), QStringList({root + "sub/c.jpeg", root + "sub/deep/d.bmp"}));
    EXPECT_EQ(sorted(Search(root, true, 1)), sorted({root + "x.scr", root + "mytovrasaver.scr", root + "sub/y.scr"}));
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(Search(root + "missing/", true, 3).isEmpty());
}

TEST_F(SearchDialog, ANameThatNoTextNamesIsLeftOut)
{
    // A Latin-1 name among UTF-8 ones: its text would name a file that does not exist.
    Touch(root + "ok.jpg");
    const QByteArray latin1 = QFile::encodeName(root) + "caf\xe9.jpg";
    // POSIX open keeps the raw Latin-1 byte in the name instead of passing it through a QString.
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QStringList found = Search(root, true, 3);
    EXPECT_EQ(found, QStringList({root + "ok.jpg"}));
    // Each reported path must exist, so an unreadable name that was turned into text would fail
    // here.
    for (const QString& f : found) EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
}

TEST_F(SearchDialog, ARelativeFolderGivesWholePaths)
{
    Touch(root + "p/x.jpg");
    const QString before = QDir::currentPath();
    // The relative folder "p" resolves against this working directory; it is restored before the
    // check, so a failure cannot leave it changed.
    ASSERT_TRUE(QDir::setCurrent(root));
    auto d = Open(editor);
    RunSearch(*d, "p", false);
    QDir::setCurrent(before);
    EXPECT_EQ(d->Results, QStringList({root + "p/x.jpg"}));
}

TEST_F(SearchDialog, SearchShowsUpperCaseTitlesAndItsCountsAndTicks)
{
    Touch(root + "b.jpg");
    Touch(root + "sub/a.jpg");
    auto d = Open(editor);
    EXPECT_EQ(d->ssStatus->text(), "Ready to search");
    EXPECT_EQ(d->windowTitle(), "Search Window");

    // An empty folder is refused with "No folder" and no search starts.
    d->ui->cboxFolder->setEditText("");
    d->ui->btSearch->click();
    EXPECT_EQ(d->ssStatus->text(), "No folder");
    EXPECT_FALSE(d->Searching());

    // A typed folder without its separator still gives whole paths.
    RunSearch(*d, install.path() + "/tree", true);
    // Titles are upper-cased, and b.jpg at the top comes before sub/a.jpg.
    EXPECT_EQ(Rows(*d), QStringList({"B.JPG", "A.JPG"}));
    EXPECT_EQ(d->Results, QStringList({root + "b.jpg", root + "sub/a.jpg"}));
    EXPECT_EQ(d->ssStatus->text(), "Search finished");
    EXPECT_EQ(d->ssInfo->text(), "Found: 2 files");
    EXPECT_TRUE(d->ui->btSearch->isVisible());
    EXPECT_FALSE(d->ui->btStop->isVisible());

    // The tick button toggles: the first click ticks every row and the second clears every row.
    d->ui->btCheck->click();
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(d->Found().IsChecked(i));
    d->ui->btCheck->click();
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(d->Found().IsChecked(i));
}

TEST_F(SearchDialog, OkAppendsTheTickedFilesToTheEditor)
{
    Touch(root + "a.jpg");
    Touch(root + "b.jpg");
    const QString kept = root + "a.jpg";
    editor.Files = {kept};
    {
        auto d = Open(editor);
        RunSearch(*d, root, false);
        ASSERT_EQ(d->Results.size(), 2);
        const int b = d->Results.indexOf(root + "b.jpg");
        // Ticks only b's row through the model's check-state role, leaving a unticked.
        d->Found().setData(d->Found().index(b), Qt::Checked, Qt::CheckStateRole);
        d->ui->btOK->click();
        EXPECT_FALSE(d->isVisible());
    }
    // The ticked file is appended after the existing entry, and the unticked a.jpg is not added
    // again.
    EXPECT_EQ(editor.Files, QStringList({kept, root + "b.jpg"}));
    EXPECT_TRUE(editor.Changed);
    EXPECT_EQ(editor.FileList().rowCount(), 2);

    // Rows but no tick: nothing added, yet the editor is refreshed and marked changed.
    editor.SetChangedValue(false);
    {
        auto d = Open(editor);
        RunSearch(*d, root, false);
        d->ui->btOK->click();
    }
    EXPECT_EQ(editor.Files.size(), 2);
    EXPECT_TRUE(editor.Changed);

    // No rows, or Cancel: the editor is left alone.
    editor.SetChangedValue(false);
    {
        auto d = Open(editor);
        // OK with no search run, so the list has no rows.
        d->ui->btOK->click();
    }
    {
        auto d = Open(editor);
        RunSearch(*d, root, false);
        // Every row is ticked, but Cancel discards them.
        d->ui->btCheck->click();
        d->ui->btCancel->click();
    }
    EXPECT_EQ(editor.Files.size(), 2);
    EXPECT_FALSE(editor.Changed);
}

TEST_F(SearchDialog, FolderHistoryMovesChosenFoldersUpKeepsTwentyAndStoresNine)
{
    // Every Select Folder click takes the next folder from this queue instead of asking the user.
    FakeFileDialogService dialogs;
    {
        auto d = Open(editor);
        EXPECT_TRUE(History(*d).isEmpty());
        for (int i = 1; i <= 12; ++i) {
            dialogs.folders.enqueue(QString("/f%1").arg(i));
            d->ui->btSelectFolder->click();
        }
        // The dialog appends the separator: "/f12" shows as "/f12/".
        EXPECT_EQ(d->ui->cboxFolder->currentText(), "/f12/");
        // Choosing the third again moves it to the top without a copy.
        dialogs.folders.enqueue("/f10/");
        d->ui->btSelectFolder->click();
        QStringList h = History(*d);
        ASSERT_EQ(h.size(), 12);
        // Still 12 items: "/f10/" left its third place and went to the top.
        EXPECT_EQ(h.mid(0, 3), QStringList({"/f10/", "/f12/", "/f11/"}));
        // Folders that differ only in case are two folders.
        dialogs.folders.enqueue("/F10/");
        d->ui->btSelectFolder->click();
        EXPECT_EQ(History(*d).mid(0, 2), QStringList({"/F10/", "/f10/"}));
        for (int i = 13; i <= 30; ++i) {
            dialogs.folders.enqueue(QString("/f%1/").arg(i));
            d->ui->btSelectFolder->click();
        }
        h = History(*d);
        // The 31 distinct folders chosen so far, 12 plus "/F10/" plus 18, are cut to the newest
        // 20.
        ASSERT_EQ(h.size(), 20);
        EXPECT_EQ(h.first(), "/f30/");
        d->ui->btCancel->click();  // stored at every close
    }
    QStringList expected;
    // Nine folders, "/f30/" down to "/f22/": only these come back on the next opening.
    for (int i = 30; i > 21; --i) expected << QString("/f%1/").arg(i);
    {
        auto d = Open(editor);
        EXPECT_EQ(History(*d), expected);
        EXPECT_EQ(d->ui->cboxFolder->currentText(), "/f30/");
        d->reject();
    }
    // A fresh controller reads what the dialog wrote to the database.
    TDbController db;
    EXPECT_EQ(db.LoadSearchFolders().mid(0, 9), expected);
}

TEST_F(SearchDialog, StopAndCloseEndARunningSearchAndKeepWhatItFound)
{
    // Enough folders that the search is still running when Stop comes.
    for (int i = 0; i < 400; ++i)
        for (int j = 0; j < 3; ++j) Touch(root + QString("d%1/s%2/p%3.jpg").arg(i).arg(j).arg(i));
    auto d = Open(editor);
    d->ui->cboxFolder->setEditText(root);
    d->ui->chkSubFolder->setChecked(true);
    // Clicked without waiting, so the search is still running at the next line.
    d->ui->btSearch->click();
    ASSERT_TRUE(d->Searching());
    EXPECT_TRUE(d->ui->btStop->isVisible());
    // Stop ends the search before click() returns: Searching is already false at the next line.
    d->ui->btStop->click();
    EXPECT_FALSE(d->Searching());
    EXPECT_TRUE(d->Stopped);
    EXPECT_EQ(d->ssStatus->text(), "Search finished");
    EXPECT_EQ(d->ssInfo->text(), QString("Found: %1 files").arg(d->Results.size()));
    EXPECT_EQ(d->Found().rowCount(), d->Results.size());
    // Fewer than all 1200 files were found, so the run really was cut short.
    EXPECT_LT(d->Results.size(), 1200);
    // Results still queued when Stop came must not add rows after the counts were shown.
    QCoreApplication::processEvents();  // a drain still queued changes nothing
    EXPECT_EQ(d->Found().rowCount(), d->Results.size());

    // Closing while a search runs stops it first.
    d->ui->btSearch->click();
    ASSERT_TRUE(d->Searching());
    d->ui->btCancel->click();
    EXPECT_FALSE(d->Searching());
    EXPECT_FALSE(d->isVisible());
    // Events still queued for the destroyed dialog are delivered here, after it is gone.
    d.reset();
    QCoreApplication::processEvents();
}

TEST_F(SearchDialog, PicturePreviewAlwaysRunsAScreenSaverOnlyWhileThePaneIsOpen)
{
    QDir().mkpath(root);
    kvtest::WritePicture(root + "p.jpg", Qt::green);
    auto d = Open(editor);
    RunSearch(*d, root, false);
    ASSERT_EQ(d->Found().rowCount(), 1);
    ASSERT_FALSE(d->PreviewOpen());
    // With the preview pane closed, a picture row still loads the picture.
    ClickRow(*d, 0);
    ASSERT_NE(d->PicShow, nullptr);
    EXPECT_EQ(d->PicShow->Picture().size(), QSize(64, 48));
    d->reject();

    // The fake launcher records every program start and end instead of running anything.
    kvtest::FakeLauncher launcher;
    Touch(root + "s.scr");
    TfrmSaverRandomListEditor saverEditor;
    saverEditor.Kind = 1;
    auto s = Open(saverEditor);
    RunSearch(*s, root, false);
    ASSERT_EQ(s->Results, QStringList({root + "s.scr"}));
    ClickRow(*s, 0);
    // With the pane closed, a screen-saver row starts nothing.
    EXPECT_TRUE(launcher.calls.isEmpty());  // the pane is closed
    s->SetPreviewOpen(true);
    ASSERT_TRUE(s->PreviewOpen());
    ClickRow(*s, 0);
    ASSERT_EQ(launcher.calls.size(), 1);
    // The saver gets "/p" and the preview panel's native window id in decimal, so it draws inside
    // that panel.
    EXPECT_EQ(launcher.calls[0].arguments, QStringList({"/p", QString::number(s->ui->palPreview->winId())}));
    EXPECT_TRUE(launcher.ended.isEmpty());
    s->reject();  // the preview ends with the dialog
    // Rejecting the dialog ends the one recorded launch.
    EXPECT_EQ(launcher.ended, QList<int>{0});
}

// From search... in the editor: a modal search of the editor's kind whose OK adds to it.
TEST_F(SearchDialog, FromSearchInTheEditorAddsTheTickedFiles)
{
    Touch(root + "a.jpg");
    Touch(root + "b.swf");
    TfrmPictureRandomListEditor e;
    e.RandomLists = &lists;
    e.show();
    bool searched = false;
    // Runs inside the modal loop of the dialog that actFromSearch opens, and drives that dialog to
    // OK.
    kvtest::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmSearch*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Kind, 3);
        EXPECT_EQ(d->parentWidget(), &e);
        // Non-recursive, and only a.jpg is a picture; b.swf is of another kind.
        RunSearch(*d, root, false);
        d->ui->btCheck->click();
        d->ui->btOK->click();
        searched = true;
    });
    e.ui->actFromSearch->trigger();
    EXPECT_TRUE(searched);
    EXPECT_EQ(e.Files, QStringList({root + "a.jpg"}));
    EXPECT_TRUE(e.Changed);
    EXPECT_EQ(e.FileList().rowCount(), 1);
    e.SetChangedValue(false);
    e.reject();
}
