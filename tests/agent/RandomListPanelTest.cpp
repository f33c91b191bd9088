// The random list panel in the main window, under the offscreen platform: its rows, Create,
// Modify, Delete and what Delete does to the wallpaper and the schedules.
#include "AgentTestSupport.h"
#include "agent/dialogs/fPictureRandomListEditor.h"
#include "agent/dialogs/fSaverRandomListEditor.h"
#include "agent/panels/fRandomList.h"
#include "ui_fMain.h"
#include "ui_fRandomList.h"
#include "ui_fRandomListEditor.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using kvtest::AgentFixture;
using kvtest::WhenModal;

namespace {

// One schedule with its settings rows and the given random list ids.
QString ScheduleSql(int sid, const QList<int>& rls)
{
    // Every config row ends with the schedule id, so one call gives schedule sid a row in each of
    // ssconfig, sfconfig, spconfig and smconfig.
    QString sql = QString(
                      "INSERT INTO schedule (sid, sname, sdesc, randomtype, plantype, planid, cbegin, cend) "
                      "VALUES (%1, 'S%1', '', 0, 0, 0, 0, 0);\n"
                      "INSERT INTO ssconfig VALUES (0, 10, 0, %1);\n"
                      "INSERT INTO sfconfig VALUES (0, 0, 0, 10, 0, 'clBlack', %1);\n"
                      "INSERT INTO spconfig VALUES (0, 0, 10, 20, 'clBlack', %1);\n"
                      "INSERT INTO smconfig VALUES (0, 0, 0, %1);\n")
                      .arg(sid);
    // One ScheduleRL row per id with its position as orderid: {2, 1} stores 2 with order 0 and 1
    // with order 1.
    for (int i = 0; i < rls.size(); ++i)
        sql +=
            QString("INSERT INTO ScheduleRL (sid, rlsid, orderid) VALUES (%1, %2, %3);\n").arg(sid).arg(rls[i]).arg(i);
    return sql;
}

QString ListSql(int id, const QString& name, int formType, const QStringList& entries)
{
    // The description is "about " followed by the name, which ShowsEveryListInOrder and the Modify
    // test read back.
    QString sql =
        QString("INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES (%1, '%2', 'about %2', %3);\n")
            .arg(id)
            .arg(name)
            .arg(formType);
    // Each entry becomes a RandomList row of ItemType 3 whose orderId is its position in entries.
    for (int i = 0; i < entries.size(); ++i)
        sql += QString("INSERT INTO RandomList (ItemName, ItemType, rlsId, orderId) VALUES ('%1', 3, %2, %3);\n")
                   .arg(entries[i])
                   .arg(id)
                   .arg(i);
    return sql;
}

class RandomListPanel : public AgentFixture {
protected:
    // The database is written before the main window is built so the window loads it; the panel is
    // installed and the window exposed before the action that brings the panel up is triggered.
    void Start(const QString& sql)
    {
        MakeDb(sql);
        main = std::make_unique<TfrmMain>();
        // A failing ASSERT here only leaves Start; the test body then goes on with whatever was
        // set up.
        ASSERT_TRUE(main->ModelLoaded());
        // The raw pointer is kept only for reaching the panel's ui and Editor.
        panel = new TfrmRandomList(*main);
        main->SetPanel(TfrmMain::piRandomList, panel);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        main->ui->actRandomList->trigger();
    }

    QStringList RowNames() const
    {
        QStringList names;
        for (int i = 0; i < panel->ui->lsRst->topLevelItemCount(); ++i)
            names << panel->ui->lsRst->topLevelItem(i)->text(1);
        return names;
    }

    // Selects without clicking, so no activation handler of the view runs.
    void SelectRow(int i) { panel->ui->lsRst->topLevelItem(i)->setSelected(true); }

    // Opens a controller of its own on the test database; the query must name its count column n.
    int StoredCount(const QString& sql)
    {
        TDbController db;
        auto rs = db.OpenQuery(sql);
        return rs->Fields("n").Value().toInt();
    }

    std::unique_ptr<TfrmMain> main;
    TfrmRandomList* panel = nullptr;
};

}  // namespace

TEST_F(RandomListPanel, ShowsEveryListInOrder)
{
    // Lists with ids 4 and 2; the expected names come from main->RandomLists, so the test checks
    // that rows follow the model's order whatever order loading gives.
    Start(ListSql(4, "Savers", 1, {"/s/a.scr"}) + ListSql(2, "Pics", 3, {"/p/a.jpg"}));
    ASSERT_EQ(main->RandomLists.size(), 2);
    QStringList expected;
    for (const TRLItem& r : main->RandomLists) expected << r.Name;
    EXPECT_EQ(RowNames(), expected);
    EXPECT_EQ(panel->ui->lsRst->topLevelItem(0)->text(2), "about " + expected[0]);
    EXPECT_EQ(panel->ui->lsRst->headerItem()->text(1), "Name");
}

TEST_F(RandomListPanel, ModifyAndDeleteWithoutASelectionDoNothing)
{
    Start(ListSql(1, "Pics", 3, {"/p/a.jpg"}));
    // No row is selected, so both buttons must do nothing: no list removed, no editor created, no
    // message box.
    panel->ui->btRSModify->click();
    panel->ui->btRSDelete->click();
    EXPECT_EQ(main->RandomLists.size(), 1);
    EXPECT_EQ(panel->Editor(3), nullptr);
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(RandomListPanel, ModifyOpensTheKindsEditorUnchangedWithACopyOfTheEntries)
{
    // A real picture file for the editor to show; the second entry is the folder Pics() itself.
    const QString a = Pics() + "/a.jpg";
    kvtest::WritePicture(a, Qt::blue);
    Start(ListSql(7, "Pics", 3, {a, Pics()}));
    SelectRow(0);
    bool checked = false;
    // Mode 2 and a disabled Save button mean the editor was opened to modify and nothing is
    // changed yet.
    WhenModal([&](QWidget* w) {
        auto* e = qobject_cast<TfrmPictureRandomListEditor*>(w);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Mode, 2);
        EXPECT_EQ(e->ListId, 7);
        EXPECT_EQ(e->ui->txtName->text(), "Pics");
        EXPECT_EQ(e->ui->txtDesc->text(), "about Pics");
        EXPECT_EQ(e->Files, QStringList({a, Pics()}));
        EXPECT_FALSE(e->ui->btSave->isEnabled());
        e->Files.clear();  // the record keeps its own entries
        e->reject();
        checked = true;
    });
    // A double click on the row does what Modify does.
    const QRect r = panel->ui->lsRst->visualItemRect(panel->ui->lsRst->topLevelItem(0));
    // The single click selects the row first, so the double click lands on a selected item.
    QTest::mouseClick(panel->ui->lsRst->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(panel->ui->lsRst->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(checked);
    // Still two entries after the editor cleared its Files, so the editor was given a copy.
    EXPECT_EQ(main->RandomLists[0].Items.Count(), 2);
}

TEST_F(RandomListPanel, AListOfAnUnknownKindIsNotOpenedButCanBeDeleted)
{
    // FormType 9 matches none of the kinds 1 to 3 that have editors.
    Start(ListSql(1, "Odd", 9, {"/x/a.txt"}));
    SelectRow(0);
    panel->ui->btRSModify->click();  // would block in a modal loop if an editor opened
    // No editor was even created for any kind.
    for (int kind : {1, 2, 3}) EXPECT_EQ(panel->Editor(kind), nullptr);
    panel->ui->btRSDelete->click();
    EXPECT_TRUE(main->RandomLists.isEmpty());
    EXPECT_TRUE(RowNames().isEmpty());
}

TEST_F(RandomListPanel, CreateTwiceReusesTheEditorWhichStartsEmpty)
{
    const QString a = Pics() + "/a.jpg";
    kvtest::WritePicture(a, Qt::blue);
    Start(QString());
    // Kept so the second Create can be checked to reuse the very same editor.
    TfrmRandomListEditor* first = nullptr;
    WhenModal([&](QWidget* w) {
        auto* e = qobject_cast<TfrmSaverRandomListEditor*>(w);
        ASSERT_TRUE(e);
        first = e;
        // Leaves a name and a file behind and answers the next message box with No before
        // rejecting, so the reused editor has something it must clear.
        e->ui->txtName->setText("Left over");
        e->Files << "/s/x.scr";
        boxes.Answer(mrNo);
        e->reject();
    });
    panel->ui->mnuScreensaverRL->trigger();
    WhenModal([&](QWidget* w) {
        // The same widget comes back, reset: mode 1, an empty name and no files.
        EXPECT_EQ(w, first);
        auto* e = static_cast<TfrmRandomListEditor*>(w);
        EXPECT_EQ(e->Mode, 1);
        EXPECT_TRUE(e->ui->txtName->text().isEmpty());
        EXPECT_TRUE(e->Files.isEmpty());
        e->reject();
    });
    panel->ui->mnuScreensaverRL->trigger();
    // Checked out here because an ASSERT inside the hook would only leave the hook.
    ASSERT_NE(first, nullptr);

    // A picture list saved from the editor reaches the panel at once.
    WhenModal([&](QWidget* w) {
        auto* e = static_cast<TfrmRandomListEditor*>(w);
        // The picture menu opens the kind 3 editor; Files is changed directly, so RefreshFileList
        // is called before Save.
        EXPECT_EQ(e->Kind, 3);
        e->ui->txtName->setText("Fresh");
        e->Files << a;
        e->RefreshFileList();
        e->ui->btSave->click();
    });
    panel->ui->mnuPictureRL->trigger();
    // The saved list shows in the panel and is stored once in rlsRecord without any further
    // refresh.
    EXPECT_EQ(RowNames(), QStringList({"Fresh"}));
    EXPECT_EQ(StoredCount("SELECT count(*) AS n FROM rlsRecord WHERE Name = 'Fresh'"), 1);
}

TEST_F(RandomListPanel, DeleteRemovesTheListFromTheWallpaperAndTheSchedulesWithoutAsking)
{
    // List 2, "Gone", comes first both in the wallpaper and in schedule 1, ahead of list 1.
    Start(ListSql(1, "Keep", 3, {"/p/a.jpg"}) + ListSql(2, "Gone", 3, {"/p/b.jpg"}) +
          "INSERT INTO WallpaperRL (rlsid, orderid) VALUES (2, 0), (1, 1);\n" + ScheduleSql(1, {2, 1}));
    ASSERT_EQ(main->Wallpaper.WallpaperRLs.size(), 2);
    // The row of "Gone" is found from the model rather than assumed.
    const int gone = main->RandomLists[0].Name == "Gone" ? 0 : 1;
    SelectRow(gone);
    panel->ui->btRSDelete->click();
    // No message box: the list is deleted without a question even though the wallpaper and a
    // schedule use it.
    EXPECT_TRUE(boxes.shown.isEmpty());
    ASSERT_EQ(main->RandomLists.size(), 1);
    EXPECT_EQ(main->RandomLists[0].Name, "Keep");
    EXPECT_EQ(RowNames(), QStringList({"Keep"}));
    // In memory only id 1 is left in the wallpaper and the schedule; the three counts that follow
    // check the stored rows.
    EXPECT_EQ(main->Wallpaper.WallpaperRLs, TWallpaperRLs({1}));
    ASSERT_EQ(main->Schedules.size(), 1);
    EXPECT_EQ(main->Schedules[0].RLs, TScheduleRLs({1}));
    EXPECT_EQ(StoredCount("SELECT count(*) AS n FROM rlsRecord WHERE rlsId = 2"), 0);
    EXPECT_EQ(StoredCount("SELECT count(*) AS n FROM WallpaperRL WHERE rlsid = 2"), 0);
    EXPECT_EQ(StoredCount("SELECT count(*) AS n FROM ScheduleRL WHERE rlsid = 2"), 0);

    // Deleting the last list leaves an empty view.
    SelectRow(0);
    // Deleting "Keep" too leaves no rows and an empty wallpaper list.
    panel->ui->btRSDelete->click();
    EXPECT_TRUE(RowNames().isEmpty());
    EXPECT_TRUE(main->Wallpaper.WallpaperRLs.isEmpty());
}

TEST_F(RandomListPanel, AFailedDeleteLeavesTheListsAndRowsAsTheyWere)
{
    Start(ListSql(1, "Pics", 3, {"/p/a.jpg"}));
    // With the database file gone, the delete fails and shows one box whose text starts with
    // "Cannot find the file".
    ASSERT_TRUE(QFile::remove(DbFile()));
    SelectRow(0);
    panel->ui->btRSDelete->click();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("Cannot find the file")) << boxes.shown[0].text.toStdString();
    // After the failure the model and the view both still hold the list.
    EXPECT_EQ(main->RandomLists.size(), 1);
    EXPECT_EQ(RowNames(), QStringList({"Pics"}));
}
