/*
 * Checks the database controller on a temporary database: random lists and their items, wallpaper
 * list ids, search folders, the music list, the one-row Wallpaper and Preference tables, reads
 * that fall back to defaults or raise, operations that complete or change nothing, the last list
 * id, and a full disk. The Store fixture opens one controller per test on a fresh TempDatabase and
 * clears the test clock afterwards. Other tests build their own TempDatabase, whose extra SQL
 * reshapes tables or data first. Results are read through the controller's own loads and through
 * raw queries run by Column.
 */
#include "core/DbController.h"
#include "core/DbTestFixture.h"
#include "core/tovraLib.h"
#include "platform/KvError.h"
#include "support/FullDiskVfs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

using kvtest::TempDatabase;

using kvtest::ErrorText;

namespace {

// Builds a list item with FormType 3 and description "d" unless given. rlsId stays at its default,
// so the add chooses the id.
TRLItem List(const QString& name, const QStringList& entries, int32_t formType = 3, const QString& desc = "d")
{
    TRLItem r;
    r.Name = name;
    r.Description = desc;
    r.Items = THashedStringList(entries);
    r.FormType = formType;
    return r;
}

// The first column of every row of a query, as texts.
QStringList Column(TDbHelper& db, const QString& sql, const QVariantList& params = {})
{
    // Reads the value of the first named field of each row, so it also fits count(*). The record
    // set is closed before returning.
    auto rs = db.OpenQuery(sql, params);
    QStringList values;
    while (!rs->Eof()) {
        values << VarAsString(rs->Fields(rs->FieldNames().first()).Value());
        rs->MoveNext();
    }
    rs->Close();
    return values;
}

class Store : public ::testing::Test {
protected:
    // extraSql reaches the temporary database before it is opened. Its default lets gtest build
    // the fixture with no arguments.
    explicit Store(const QString& extraSql = QString()) : tmp_(extraSql) {}
    void SetUp() override { db_ = std::make_unique<TDbController>(tmp_.file(), DbPassword); }
    // The clock is reset to normal after each test, so a fixed test clock does not leak into the
    // next one.
    void TearDown() override { SetClockForTesting({}); }

    TempDatabase tmp_;
    std::unique_ptr<TDbController> db_;
};

}  // namespace

TEST_F(Store, NewListsGetIncreasingIdsThatAreNeverReused)
{
    // An empty list writes no item rows, as the count of 0 below shows.
    const int32_t empty = db_->AddRandomList(List("Empty", {}));
    const int32_t second = db_->AddRandomList(List("Second", {"/p/a.jpg", "/p/b.jpg"}));
    EXPECT_GT(empty, 0);
    EXPECT_GT(second, empty);
    EXPECT_EQ(Column(*db_, "select count(*) from RandomList where rlsId = ?", {empty}), QStringList{"0"});

    db_->DeleteRandomList(uint16_t(second));
    // The new id is above the deleted one, so freed ids are not handed out again.
    const int32_t third = db_->AddRandomList(List("Third", {}));
    EXPECT_GT(third, second);
    // The deleted list's entries stay behind but belong to no list that is read.
    EXPECT_EQ(Column(*db_, "select count(*) from RandomList where rlsId = ?", {second}), QStringList{"2"});

    const QVector<TRLItem> lists = db_->LoadRandomLists();
    // Only Empty and Third load, in id order. The two stray item rows of Second are not attached
    // to any list.
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(lists[0].rlsId, empty);
    EXPECT_EQ(lists[0].Name, "Empty");
    EXPECT_TRUE(lists[0].Items.IsEmpty());
    EXPECT_EQ(lists[1].rlsId, third);
    EXPECT_TRUE(lists[1].Items.IsEmpty());
}

TEST_F(Store, EntriesKeepTheirPositionsAndKinds)
{
    QTemporaryDir dir;
    // The folder entry has to exist on disk to be stored as fkFolder. The others are typed by
    // extension, upper case included.
    QDir(dir.path()).mkpath("Holiday");
    const QString folder = dir.path() + "/Holiday";
    struct Row {
        QString entry;
        int kind;
    } rows[] = {
        {folder, fkFolder},          {"/p/beach.JPG", fkPicture}, {"/s/stars.scr", fkScreenSaver},
        {"/f/movie.swf", fkFlash},   {"/m/song.mp3", fkMusic},    {"/x/readme.txt", fkOther},
        {"/p/beach.JPG", fkPicture},  // duplicates are kept
    };
    QStringList entries;
    for (const Row& r : rows) entries << r.entry;
    const int32_t id = db_->AddRandomList(List("Mixed", entries, 1));

    auto rs = db_->OpenQuery("select * from RandomList where rlsId = ? order by orderId", {id});
    // Rows come back in orderId order, numbered 0, 1, 2, and so on, so entry i must sit at orderId
    // i with its kind.
    for (int i = 0; i < int(std::size(rows)); ++i, rs->MoveNext()) {
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(VarAsString(rs->Fields("ItemName").Value()), rows[i].entry);
        EXPECT_EQ(VarAsInteger(rs->Fields("ItemType").Value()), rows[i].kind) << rows[i].entry.toStdString();
        EXPECT_EQ(VarAsInteger(rs->Fields("orderId").Value()), i);
    }
    EXPECT_TRUE(rs->Eof());
    rs->Close();
    EXPECT_EQ(db_->LoadRandomLists().value(0).Items.Strings(), entries);
    EXPECT_EQ(db_->LoadRandomListItems(uint16_t(id)).Strings(), entries);
}

TEST_F(Store, UpdateRandomListRewritesAllButTheFormType)
{
    const int32_t id = db_->AddRandomList(List("Old", {"/a.swf", "/b.swf"}, 2, "old desc"));
    // The quotes in the name and description test that the text is stored as given. The FormType
    // of 3 is expected to be ignored.
    TRLItem changed = List("Bob's \"best\"", {"/c.swf", "/a.swf", "/d.swf"}, 3, "it's new");
    changed.rlsId = uint16_t(id);
    db_->UpdateRandomList(changed);
    const TRLItem back = db_->LoadRandomLists().value(0);
    EXPECT_EQ(back.rlsId, id);
    EXPECT_EQ(back.Name, "Bob's \"best\"");
    EXPECT_EQ(back.Description, "it's new");
    EXPECT_EQ(back.Items.Strings(), QStringList({"/c.swf", "/a.swf", "/d.swf"}));
    EXPECT_EQ(back.FormType, 2);
}

TEST_F(Store, DeleteRandomListLeavesTheWallpaperAndEverySchedule)
{
    const int32_t keep = db_->AddRandomList(List("Keep", {"/k.jpg"}));
    const int32_t gone = db_->AddRandomList(List("Gone", {"/g.jpg"}));
    // The deleted id appears twice among the wallpaper ids, and the schedules below use gone,
    // keep, gone, so removal must take every occurrence.
    db_->SaveWallpaperRLs({uint16_t(gone), uint16_t(keep), uint16_t(gone)});
    for (int sid : {1, 2})
        for (int i = 0; i < 3; ++i)
            db_->ExecInsert("insert into ScheduleRL(sid, rlsid, orderid) values(?,?,?)",
                            {sid, i == 1 ? keep : gone, i});

    db_->DeleteRandomList(uint16_t(gone));
    // Both occurrences go, and each of the two schedules keeps only its middle row.
    EXPECT_EQ(db_->LoadWallpaperRLs(), TWallpaperRLs({uint16_t(keep)}));
    EXPECT_EQ(Column(*db_, "select rlsid from ScheduleRL order by sid, orderid"),
              QStringList({QString::number(keep), QString::number(keep)}));
    const QVector<TRLItem> lists = db_->LoadRandomLists();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].Name, "Keep");
}

TEST_F(Store, WallpaperListsStopAtTheFirstZero)
{
    struct Row {
        TWallpaperRLs saved, loaded;
    } rows[] = {
        {{3, 0, 5}, {3}}, {{}, {}}, {{0, 4}, {}}, {{9, 2, 7}, {9, 2, 7}}, {{65535, 1}, {65535, 1}},
    };
    // Saving four ids first means each row's save must also remove rows left by the previous save.
    db_->SaveWallpaperRLs({1, 2, 3, 4});
    // A 0 ends the list on load, so {3, 0, 5} reads back as {3} and {0, 4} as empty. 65535 is an
    // ordinary id.
    for (const Row& r : rows) {
        db_->SaveWallpaperRLs(r.saved);
        EXPECT_EQ(db_->LoadWallpaperRLs(), r.loaded);
        EXPECT_EQ(db_->LoadWallpaper().WallpaperRLs, r.loaded);
    }
}

TEST_F(Store, SearchFoldersKeepAtMostNineUpToTheFirstEmpty)
{
    auto ten = [](std::function<QString(int)> f) {
        QStringList l;
        for (int i = 0; i < 10; ++i) l << f(i);
        return l;
    };
    struct Row {
        const char* name;
        QStringList saved;
        int stored;
    } rows[] = {
        {"ten", ten([](int i) { return QString("/f%1").arg(i); }), 9},
        {"second empty", ten([](int i) { return i == 1 ? QString() : QString("/f%1").arg(i); }), 1},
        {"first empty", ten([](int i) { return i == 0 ? QString() : QString("/f%1").arg(i); }), 0},
        {"three", {"/o'brien", "/b", "/c"}, 3},
        {"none", {}, 0},
    };
    // A load always gives ten entries, padded with empty texts. At most nine are stored, and
    // saving stops at the first empty one. For example, with the second entry empty only /f0 is
    // kept.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        db_->SaveSearchFolders(r.saved);
        const QStringList loaded = db_->LoadSearchFolders();
        ASSERT_EQ(loaded.size(), 10);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(loaded[i], i < r.stored ? r.saved[i] : QString()) << i;
    }
    // A table changed by hand to hold more rows: the first ten are read.
    for (int i = 0; i < 12; ++i)
        db_->ExecInsert("insert into SearchFolders(OrderId, foldername) values(?,?)", {i, QString("/h%1").arg(i)});
    EXPECT_EQ(db_->LoadSearchFolders().last(), "/h9");
}

TEST_F(Store, MusicListKeepsItsOrder)
{
    EXPECT_TRUE(db_->LoadMusicList().isEmpty());
    // The repeated file and the quote check that duplicates and quoting survive in order. The
    // empty save below removes every row.
    const QStringList files = {"/m/z.mp3", "/m/a'b.wav", "/m/m.mid", "/m/z.mp3"};
    db_->SaveMusicList(files);
    EXPECT_EQ(db_->LoadMusicList(), files);
    db_->SaveMusicList({});
    EXPECT_TRUE(db_->LoadMusicList().isEmpty());
}

TEST_F(Store, WallpaperRoundTripAndLastWallpaper)
{
    const TDateTime clock = EncodeDateTime(2021, 7, 4, 9, 30, 15, 500);
    SetClockForTesting([&] { return clock; });

    TWallpaper w;
    // wid and LastWallpaper are not written by SaveWallpaper. LastWallpaper is set only through
    // SaveLastWallpaper.
    w.wid = 99;  // never written
    w.Placement = 2;
    w.RandomType = 0;
    w.IntervalType = 3;
    w.IntervalHour = 1;
    w.IntervalMinute = 2;
    w.IntervalSecond = 3;
    w.Activate = true;
    w.AutoResize = false;
    w.AutoColor = true;
    w.Border = true;
    w.BorderColor = "$00FF8040";
    w.LastWallpaper = "/ignored.jpg";
    w.PrevChange = 1;
    db_->SaveWallpaper(w);
    db_->SaveLastWallpaper("/pics/o'clock.jpg");

    const TWallpaper back = db_->LoadWallpaper();
    EXPECT_NE(back.wid, 99);
    EXPECT_EQ(back.Placement, 2);
    EXPECT_EQ(back.RandomType, 0);
    EXPECT_EQ(back.IntervalType, 3);
    EXPECT_EQ(back.IntervalHour, 1);
    EXPECT_EQ(back.IntervalMinute, 2);
    EXPECT_EQ(back.IntervalSecond, 3);
    EXPECT_TRUE(back.Activate);
    EXPECT_FALSE(back.AutoResize);
    EXPECT_TRUE(back.AutoColor);
    EXPECT_TRUE(back.Border);
    EXPECT_EQ(back.BorderColor, "$00FF8040");
    EXPECT_EQ(back.LastWallpaper, "/pics/o'clock.jpg");
    EXPECT_DOUBLE_EQ(back.PrevChange, clock);  // the time of the save, not the caller's
}

TEST_F(Store, PreferenceRoundTrip)
{
    struct Row {
        TPreference p;
    } rows[2];
    // The first row uses quotes and the 16-bit maximum run count of 65535. The second uses empty
    // and zero values.
    rows[0].p = {true, "'", "\"", "x", 1024, 768, "Deutsch", 65535, true};
    rows[1].p = {false, "", "", "", 0, 0, "", 0, false};
    for (const Row& r : rows) {
        db_->SavePreference(r.p);
        const TPreference b = db_->LoadPreference();
        EXPECT_EQ(b.Autorun, r.p.Autorun);
        EXPECT_EQ(b.activateHotKey, r.p.activateHotKey);
        EXPECT_EQ(b.executeHotKey, r.p.executeHotKey);
        EXPECT_EQ(b.nextHotKey, r.p.nextHotKey);
        EXPECT_EQ(b.Width, r.p.Width);
        EXPECT_EQ(b.Height, r.p.Height);
        EXPECT_EQ(b.selectedlanguage, r.p.selectedlanguage);
        EXPECT_EQ(b.runtimes, r.p.runtimes);
        EXPECT_EQ(b.menuEffect, r.p.menuEffect);
    }
    // The run count is 16 bits wide.
    db_->ExecUpdate("update Preference set runtimes = 65537");
    // 65537 is 65536 + 1, so keeping only 16 bits reads back 1.
    EXPECT_EQ(db_->LoadPreference().runtimes, 1);
}

TEST_F(Store, OneRowTablesAreUpdatedWholeAndReadFromTheFirstRow)
{
    // A second Preference row is added beside the one the temporary database starts with.
    db_->ExecInsert(
        "insert into Preference(Autorun, activateHotKey, executeHotKey, nextHotKey, Width, Height, selectedlanguage,"
        " menuEffect, runtimes) values(0, 'q', 'q', 'q', 1, 1, 'second', 0, 9)");
    TPreference p = db_->LoadPreference();
    // The load reads the first row, which holds English, not the added row's value second.
    EXPECT_EQ(p.selectedlanguage, "English");
    p.selectedlanguage = "Both";
    db_->SavePreference(p);
    // The save updates every row, so both rows now read Both.
    EXPECT_EQ(Column(*db_, "select selectedlanguage from Preference"), QStringList({"Both", "Both"}));
}

TEST(StoreEmpty, EmptyOneRowTablesReadAsZeros)
{
    // Both one-row tables are emptied, while WallpaperRL still holds one row.
    TempDatabase tmp("DELETE FROM Wallpaper; DELETE FROM Preference; INSERT INTO WallpaperRL VALUES (4, 0);");
    TDbController db(tmp.file(), DbPassword);
    const TWallpaper w = db.LoadWallpaper();
    EXPECT_EQ(w.wid, 0);
    EXPECT_EQ(w.Placement, 0);
    EXPECT_EQ(w.IntervalMinute, 0);
    EXPECT_FALSE(w.Activate);
    EXPECT_TRUE(w.BorderColor.isEmpty());
    EXPECT_EQ(w.PrevChange, 0);
    // The wallpaper list ids come back empty even though WallpaperRL holds a row.
    EXPECT_TRUE(w.WallpaperRLs.isEmpty());
    const TPreference p = db.LoadPreference();
    EXPECT_EQ(p.runtimes, 0);
    EXPECT_TRUE(p.selectedlanguage.isEmpty());
    EXPECT_EQ(p.Width, 0);
    // Saves change no row.
    db.SaveWallpaper(w);
    db.SavePreference(p);
    db.SaveLastWallpaper("/x.jpg");
    EXPECT_EQ(Column(db, "select count(*) from Wallpaper"), QStringList{"0"});
    EXPECT_EQ(Column(db, "select count(*) from Preference"), QStringList{"0"});
}

TEST(StoreGuardedReads, DefaultsForTheFiveGuardedColumns)
{
    const TDateTime clock = EncodeDateTime(2022, 2, 2, 22, 22, 22);
    SetClockForTesting([&] { return clock; });
    // The column lists for Wallpaper and Preference leave out the guarded columns. %1 and %2 are
    // filled with empty texts below.
    const QString looseWallpaper =
        "DROP TABLE Wallpaper; CREATE TABLE Wallpaper (wid INTEGER PRIMARY KEY, Placement, IntervalType, "
        "IntervalHour, IntervalMinute, IntervalSecond, Activate, RandomType, AutoResize, AutoColor, Border %1);"
        "INSERT INTO Wallpaper VALUES (1, 1, 0, 0, 5, 0, -1, 1, 0, 0, -1 %2);";
    const QString loosePreference =
        "DROP TABLE Preference; CREATE TABLE Preference (Autorun, activateHotKey, executeHotKey, nextHotKey, Width,"
        " Height, selectedlanguage %1); INSERT INTO Preference VALUES (-1, 'a', 'b', 'c', 10, 20, 'English' %2);";
    struct Row {
        const char* name;
        QString sql;
        int minutes;
    } rows[] = {
        {"null values",
         "UPDATE Wallpaper SET LastWallpaper = NULL, PrevChange = NULL, BorderColor = NULL;"
         "UPDATE Preference SET menuEffect = NULL, runtimes = NULL;",
         30},
        {"unreadable values",
         "UPDATE Wallpaper SET PrevChange = 'soon';"
         "UPDATE Preference SET menuEffect = 'perhaps', runtimes = 'many';",
         30},
        {"missing columns", looseWallpaper.arg("", "") + loosePreference.arg("", ""), 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDatabase tmp(r.sql);
        TDbController db(tmp.file(), DbPassword);
        const TWallpaper w = db.LoadWallpaper();
        // All three cases give the same defaults: an empty LastWallpaper, clBlack, the current
        // clock for PrevChange, menuEffect false and runtimes 0.
        EXPECT_EQ(w.LastWallpaper, "");
        EXPECT_EQ(w.BorderColor, "clBlack");
        EXPECT_EQ(w.IntervalMinute, r.minutes);  // the unguarded columns are still read
        EXPECT_DOUBLE_EQ(w.PrevChange, clock);
        const TPreference p = db.LoadPreference();
        EXPECT_FALSE(p.menuEffect);
        EXPECT_EQ(p.runtimes, 0);
    }
    // This test has no fixture teardown, so it resets the clock itself.
    SetClockForTesting({});
}

TEST(StoreGuardedReads, EveryOtherFailingReadRaises)
{
    // Placement and Activate are filled through %1 and %2, so one row can put NULL or a string
    // into a column that is not guarded.
    const QString looseWallpaper =
        "DROP TABLE Wallpaper; CREATE TABLE Wallpaper (wid, Placement, IntervalType, IntervalHour, IntervalMinute,"
        " IntervalSecond, Activate, LastWallpaper, RandomType, PrevChange, AutoResize, AutoColor, Border,"
        " BorderColor); INSERT INTO Wallpaper VALUES (1, %1, 0, 0, 5, 0, %2, '', 1, 0, 0, 0, 0, 'clBlack');";
    struct Row {
        QString sql;
        std::function<void(TDbController&)> load;
        QString error;
    } rows[] = {
        {looseWallpaper.arg("NULL", "0"), [](TDbController& db) { db.LoadWallpaper(); },
         "Could not convert variant of type (Null) into type (Integer)"},
        {looseWallpaper.arg("0", "'yes'"), [](TDbController& db) { db.LoadWallpaper(); },
         "Could not convert variant of type (String) into type (Boolean)"},
        {"UPDATE Preference SET Width = 'wide';", [](TDbController& db) { db.LoadPreference(); },
         "Could not convert variant of type (String) into type (Integer)"},
        {"DROP TABLE MusicList; CREATE TABLE MusicList (orderid, file); INSERT INTO MusicList VALUES (0, '/a.mp3');",
         [](TDbController& db) { db.LoadMusicList(); },
         "Item cannot be found in the collection corresponding to the requested name or ordinal."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sql.toStdString());
        TempDatabase tmp(r.sql);
        TDbController db(tmp.file(), DbPassword);
        EXPECT_EQ(ErrorText([&] { r.load(db); }), r.error);
    }
}

// ---------------------------------------------------------------------------------------
// Operations of several statements complete or change nothing.

namespace {

// Makes every insert of the text or id "BOOM" (or 666) into the table fail.
QString FailingInsert(const QString& table, const QString& column)
{
    // The trigger aborts the insert with the message 'injected failure' whenever the given column
    // holds the text BOOM or the number 666, so both text and id columns can be made to fail.
    return QString(
               "CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 WHEN NEW.%2 IN ('BOOM', 666) "
               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;")
        .arg(table, column);
}

}  // namespace

TEST(StoreAtomic, AFailureHalfWayLeavesThePreviousState)
{
    struct Row {
        const char* name;
        QString trigger;
        std::function<void(TDbController&)> failing;
    } rows[] = {
        {"UpdateRandomList", FailingInsert("RandomList", "ItemName"),
         [](TDbController& db) {
             // The failing entry comes second, so the first insert succeeds before the failure.
             // Leaving the previous state therefore requires the earlier steps to be undone.
             TRLItem r = db.LoadRandomLists().value(0);
             r.Name = "renamed";
             r.Items = THashedStringList(QStringList{"/new.jpg", "BOOM"});
             db.UpdateRandomList(r);
         }},
        {"AddRandomList", FailingInsert("RandomList", "ItemName"),
         [](TDbController& db) {
             db.AddRandomList(List("Added", {"/z.jpg", "BOOM"}));
         }},
        {"SaveMusicList", FailingInsert("MusicList", "filename"),
         [](TDbController& db) {
             db.SaveMusicList({"/new.mp3", "BOOM"});
         }},
        {"SaveSearchFolders", FailingInsert("SearchFolders", "foldername"),
         [](TDbController& db) {
             db.SaveSearchFolders({"/new", "BOOM"});
         }},
        {"SaveWallpaperRLs", FailingInsert("WallpaperRL", "rlsid"),
         [](TDbController& db) {
             db.SaveWallpaperRLs({1, 666});
         }},
        {"DeleteRandomList",
         "CREATE TRIGGER fail_del BEFORE DELETE ON rlsRecord BEGIN SELECT RAISE(ABORT, 'injected failure'); END;",
         [](TDbController& db) { db.DeleteRandomList(db.LoadRandomLists().value(0).rlsId); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDatabase tmp;
        TDbController db(tmp.file(), DbPassword);
        const int32_t id = db.AddRandomList(List("Before", {"/a.jpg", "/b.jpg"}));
        db.SaveMusicList({"/a.mp3", "/b.mp3"});
        db.SaveSearchFolders({"/s1", "/s2"});
        db.SaveWallpaperRLs({uint16_t(id)});
        // ExecInsert runs any statement, here the CREATE TRIGGER, after the baseline is written so
        // the baseline is not affected.
        db.ExecInsert(r.trigger);

        EXPECT_EQ(ErrorText([&] { r.failing(db); }), "injected failure");

        const QVector<TRLItem> lists = db.LoadRandomLists();
        ASSERT_EQ(lists.size(), 1);
        EXPECT_EQ(lists[0].Name, "Before");
        EXPECT_EQ(lists[0].Items.Strings(), QStringList({"/a.jpg", "/b.jpg"}));
        EXPECT_EQ(db.LoadMusicList(), QStringList({"/a.mp3", "/b.mp3"}));
        EXPECT_EQ(db.LoadSearchFolders().mid(0, 3), QStringList({"/s1", "/s2", ""}));
        EXPECT_EQ(db.LoadWallpaperRLs(), TWallpaperRLs({uint16_t(id)}));
        // Two item rows in total means no item of the failed operation stayed in RandomList.
        EXPECT_EQ(Column(db, "select count(*) from RandomList"), QStringList{"2"});
        // The object stays usable after the failure.
        db.SaveMusicList({"/after.mp3"});
        EXPECT_EQ(db.LoadMusicList(), QStringList{"/after.mp3"});
    }
}

TEST_F(Store, AfterTheLastListNumberAddingSaysSoAndChangesNothing)
{
    const int32_t last = db_->AddRandomList(List("Before", {}));
    // Setting the sequence to 65534 makes the next list id 65535, the largest value a uint16_t id
    // can hold.
    db_->ExecUpdate("update sqlite_sequence set seq = 65534 where name = 'rlsRecord'");
    EXPECT_EQ(db_->AddRandomList(List("Last", {"/p/a.jpg"})), 65535);
    EXPECT_EQ(kvtest::ErrorText([&] { db_->AddRandomList(List("One too many", {"/p/b.jpg"})); }),
              "No more random lists can be added: every list number has been used.");
    // The refused add leaves only Before and Last, and writes none of its items.
    EXPECT_EQ(Column(*db_, "select count(*) from rlsRecord"), QStringList{"2"});
    EXPECT_EQ(Column(*db_, "select count(*) from RandomList where ItemName = '/p/b.jpg'"), QStringList{"0"});
    EXPECT_GT(last, 0);
}

// A configuration on a file system without space: the random lists are read, a save says why it
// fails and changes nothing, and once space is back saves work again.
TEST(StoreFullDisk, ListsAreReadAndSavesFailUntilSpaceIsBack)
{
    TempDatabase tmp;
    {
        TDbController db(tmp.file(), DbPassword);
        db.AddRandomList(List("Holiday", {"/p/a.jpg", "/p/b.jpg"}));
    }
    const QByteArray before = kvtest::ReadAll(tmp.file());
    // The file system reports no free space while disk lives. Reads still work and writes fail
    // with SQLite's full-disk message.
    kvtest::FullDiskVfs disk(0);
    {
        TDbController db(tmp.file(), DbPassword);
        const QVector<TRLItem> lists = db.LoadRandomLists();
        ASSERT_EQ(lists.size(), 1);
        EXPECT_EQ(lists[0].Name, "Holiday");
        EXPECT_EQ(lists[0].Items.Count(), 2);
        EXPECT_EQ(ErrorText([&] { db.AddRandomList(List("Work", {"/p/c.jpg"})); }), "database or disk is full");
        EXPECT_EQ(ErrorText([&] { db.SavePreference(db.LoadPreference()); }), "database or disk is full");
    }
    // The failed writes leave the file byte for byte as before, and leave no -shm or -wal file
    // behind.
    EXPECT_EQ(kvtest::ReadAll(tmp.file()), before);
    EXPECT_FALSE(QFileInfo::exists(tmp.file() + "-shm"));
    EXPECT_FALSE(QFileInfo::exists(tmp.file() + "-wal"));

    // With free space reset, a new controller on the same file adds a list, which then loads as
    // the second one.
    disk.SetFreeBytes(-1);
    TDbController db(tmp.file(), DbPassword);
    db.AddRandomList(List("Work", {"/p/c.jpg"}));
    EXPECT_EQ(db.LoadRandomLists().size(), 2);
}
