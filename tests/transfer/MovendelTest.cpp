// The transfer window driven as a user drives it: files typed or chosen, "Transfer" clicked,
// boxes answered by the test. Sources are databases of the earlier version, keyed with its
// password; destinations are new installations' files.
#include "core/DbController.h"
#include "core/DbTestFixture.h"
#include "core/Schedule.h"
#include "core/msgLib.h"
#include "core/tovraconst.h"
#include "platform/database/Ado.h"
#include "support/ScheduleText.h"
#include "support/TestSupport.h"
#include "transfer/fMovendel.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>

using kvtest::ExecuteOn;
using kvtest::MakeDatabase;
using kvtest::ScheduleSettings;

namespace {

// Warning texts the window shows; tests compare them word for word, so wording changed in the
// window must change here too.
const QString kOpenFailed = "Failed to open source and destination configuration file";
const QString kTransferFailed = "Sorry, transfering encounters error...";
const QString kInitialStatus = "Select the configuration source file and destination file, then click [Transfer]";
// The status texts in the order the transfer shows them; SuccessfulSteps pairs the n-th, counting
// from 0, with 10 * (n + 1) per cent, so "Finished" is recorded at 80 and the bar reaches 100 only
// after its pause.
const QStringList kSteps = {
    "Opening source configuration file...",
    "Opening destination configuration file...",
    "Transfering random list configuration data...",
    "Transfering wallpaper configuration data...",
    "Transfering music data...",
    "Transfering other configuration data...",
    "Transfering schedule configuration data...",
    "Finished",
};

// ---- database fixtures ----

// One schedule with its four settings rows and its random list ids; the settings differ
// with the sid so that a mix-up shows.
QString ScheduleSql(int sid, const QString& name, int plantype, int planid, const QList<int>& rls,
                    const QString& flashBack = "clNavy", const QString& picBack = "$00FF8040")
{
    // Each value comes from the sid so that a mix-up shows: for sid 3, randomtype is 1, cbegin
    // 45603.25 and cend 45613.75 (two decimals).
    QString sql = QString(
                      "INSERT INTO schedule (sid, sname, sdesc, randomtype, plantype, planid, cbegin, cend) "
                      "VALUES (%1, '%2', 'about %2', %3, %4, %5, %6, %7);\n")
                      .arg(sid)
                      .arg(name)
                      .arg(sid % 2)
                      .arg(plantype)
                      .arg(planid)
                      .arg(45600.25 + sid, 0, 'f', 2)
                      .arg(45610.75 + sid, 0, 'f', 2);
    // For sid 3 the row is (3, 30, -1, 3); the sid in the last column of each settings row ties it
    // to its schedule.
    sql +=
        QString("INSERT INTO ssconfig VALUES (%1, %2, %3, %4);\n").arg(sid % 4).arg(sid * 10).arg(-(sid % 2)).arg(sid);
    // The colour goes between quotes as given, so a caller passing one with quotes must double
    // them, as SourceSql does; for sid 9 the row is (1, 1, 1, 63, -1, 'clNavy', 9).
    sql += QString("INSERT INTO sfconfig VALUES (%1, 1, %2, %3, -1, '%4', %5);\n")
               .arg(sid % 4)
               .arg(sid % 2)
               .arg(sid * 7)
               .arg(flashBack)
               .arg(sid);
    sql += QString("INSERT INTO spconfig VALUES (%1, %2, %3, 20, '%4', %5);\n")
               .arg(sid % 4)
               .arg(sid + 100)
               .arg(sid * 3)
               .arg(picBack)
               .arg(sid);
    // The music settings row's first column is always -1; only the others change with the sid.
    sql += QString("INSERT INTO smconfig VALUES (-1, %1, %2, %3);\n").arg(sid % 2).arg(-(sid % 2)).arg(sid);
    // The orderid is the list's position in rls, so the order of the lists is kept.
    for (int i = 0; i < rls.size(); ++i)
        sql +=
            QString("INSERT INTO ScheduleRL (sid, rlsid, orderid) VALUES (%1, %2, %3);\n").arg(sid).arg(rls[i]).arg(i);
    return sql;
}

// The defaults give the plain source; With and extraSql change one part of it for one test.
struct SourceOptions {
    QString borderColor = "$00FF8040";
    // Wallpaper lists 12 then 7, which the full transfer maps to 4 then 3.
    QList<int> wallpaperIds = {12, 7};  // in order
    QList<int> holidayIds = {30, 7};
    QString weekendFlashBack = "clNavy";
    QString extraSql;
};

// An earlier version's configuration: three lists (two named alike) with ids that a new
// file would not give, wallpaper, music, search folders, preference, three schedules.
QString SourceSql(const SourceOptions& o = {})
{
    // Two lists named "Beach" make a copy that matched lists by name give the wrong one; the
    // second description holds quotes and statement text that must arrive as plain text,
    // unchanged.
    QString sql =
        "UPDATE DataVersion SET version = 1;\n"
        "INSERT INTO rlsRecord (rlsId, Name, Description, FormType) VALUES "
        "  (7, 'Beach', 'sunny ''days''', 3), (12, 'Beach', 'x''); DROP TABLE rlsRecord; --', 3),"
        "  (30, 'Savers', '', 1);\n"
        // Entries stored out of order and with wrong kinds: the copy orders them and works
        // the kinds out again.
        "INSERT INTO RandomList (ItemName, ItemType, rlsId, orderId) VALUES "
        "  ('/pics/b.JPG', 0, 7, 1), ('/pics/a.gif', 4, 7, 0), ('/pics/c.bmp', 3, 12, 0),"
        "  ('/savers/x.scr', 0, 30, 0);\n";
    // Each wallpaper list's orderid is its position in wallpaperIds.
    for (int i = 0; i < o.wallpaperIds.size(); ++i)
        sql += QString("INSERT INTO WallpaperRL (rlsid, orderid) VALUES (%1, %2);\n").arg(o.wallpaperIds[i]).arg(i);
    sql += QString(
               "UPDATE Wallpaper SET Placement=2, IntervalType=3, IntervalHour=1, IntervalMinute=2, IntervalSecond=3,"
               " Activate=-1, LastWallpaper='/pics/a.gif', RandomType=0, PrevChange=45000.5, AutoResize=0,"
               " AutoColor=-1, Border=-1, BorderColor='%1';\n")
               .arg(QString(o.borderColor).replace("'", "''"));
    // Music and search folders are stored with orderid 1 first, so the copy must sort them: the
    // destination expects "/music/one.mid" before "/music/two.mp3".
    sql +=
        "INSERT INTO MusicList (orderid, filename) VALUES (1, '/music/two.mp3'), (0, '/music/one.mid');\n"
        "INSERT INTO SearchFolders (OrderId, foldername) VALUES (1, '/home/bob/Pictures'), (0, '/pics');\n"
        "UPDATE Preference SET Autorun=-1, activateHotKey='A', executeHotKey='E', nextHotKey='N', Width=800,"
        " Height=600, selectedlanguage='Deutsch', menuEffect=-1, runtimes=17;\n"
        "INSERT INTO ScheduleLog VALUES (3, 7, '/pics/a.gif');\n";
    // Three schedules: Weekend with lists 12 and 7, Holiday with holidayIds, Plain with none; only
    // Weekend's flash colour can be changed by a test.
    sql += ScheduleSql(3, "Weekend", 0, 7, {12, 7}, QString(o.weekendFlashBack).replace("'", "''"));
    sql += ScheduleSql(9, "Holiday", 1, 0, o.holidayIds);
    sql += ScheduleSql(10, "Plain", 0, 0, {});
    return sql + o.extraSql;
}

// A current configuration in use: two lists (ids 1 and 2), one schedule, wallpaper list,
// music, search folder and a schedule log row.
const QString kDestSql =
    "INSERT INTO rlsRecord (Name, Description, FormType) VALUES ('Mine', 'kept', 2), ('Other', '', 3);\n"
    "INSERT INTO RandomList VALUES ('/m/a.swf', 2, 1, 0), ('/m/b.jpg', 3, 2, 0);\n"
    "INSERT INTO WallpaperRL VALUES (2, 0);\n"
    "INSERT INTO MusicList VALUES (0, '/old.mp3');\n"
    "INSERT INTO SearchFolders VALUES (0, '/old');\n"
    "INSERT INTO ScheduleLog VALUES (1, 1, '/m/a.swf');\n" +
    ScheduleSql(1, "Existing", 0, 0, {1});

// Fixed list for Dump; EveryTable reads the names from the file itself instead.
const QStringList kAllTables = {"DataVersion", "rlsRecord",     "RandomList", "WallpaperRL", "Wallpaper",
                                "MusicList",   "SearchFolders", "Preference", "schedule",    "ssconfig",
                                "sfconfig",    "spconfig",      "smconfig",   "ScheduleRL",  "ScheduleLog"};

// Every row of the tables, as text, for before-and-after comparisons.
QStringList Dump(const QString& file, const QString& password, const QStringList& tables = kAllTables)
{
    // Opens through the same connection-string form as the program, with the given password.
    platform::Connection c;
    c.SetConnectionString("Data Source=" + file + ";Jet OLEDB:Database Password=" + password);
    c.Open();
    QStringList out;
    for (const QString& t : tables) {
        platform::Recordset rs;
        // Ordering by rowid gives rows in insertion order; each row becomes "Table: v1|v2|...",
        // its values in column order, so dumps compare line by line.
        rs.Open("SELECT * FROM " + t + " ORDER BY rowid", c);
        while (!rs.Eof()) {
            QStringList row;
            for (const QString& f : rs.FieldNames()) row << rs.Fields(f).Value().toString();
            out << t + ": " + row.join('|');
            rs.MoveNext();
        }
    }
    return out;
}

// The names of every table of the file, its AUTOINCREMENT counters included.
QStringList EveryTable(const QString& file, const QString& password)
{
    platform::Connection c;
    c.SetConnectionString("Data Source=" + file + ";Jet OLEDB:Database Password=" + password);
    c.Open();
    platform::Recordset rs;
    // sqlite_master also lists sqlite_sequence, so the AUTOINCREMENT counters are compared: a
    // failed transfer that left a counter raised would show in DumpAll.
    rs.Open("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", c);
    QStringList names;
    for (; !rs.Eof(); rs.MoveNext()) names << rs.Fields("name").Value().toString();
    return names;
}

QStringList DumpAll(const QString& file, const QString& password)
{
    return Dump(file, password, EveryTable(file, password));
}

QVector<TScheduleRecord> Schedules(const QString& file, const QString& password)
{
    // Loads through the program's own schedule class, so schedules come back with their settings
    // and list ids.
    TSchedule s(file, password);
    s.LoadSchedules();
    return s.TakeList();
}

QList<int> Ids(const TScheduleRLs& rls)
{
    // Copies the list ids in order so they can be compared with a QList<int>.
    return QList<int>(rls.begin(), rls.end());
}

// ---- the window ----

// The texts of the boxes shown while it lives, each checked to be a warning.
class Warnings {
public:
    // Checks kind, title and a lone OK button for every box; it does not clear the record, so
    // later calls return the same texts plus any new ones.
    QStringList Shown()
    {
        QStringList texts;
        for (const msgLib::BoxRequest& box : boxes_.shown) {
            EXPECT_EQ(box.kind, msgLib::BoxKind::Warning) << box.text.toStdString();
            EXPECT_EQ(box.title, "Warning");
            EXPECT_EQ(box.buttons, QVector<msgLib::BoxResult>({msgLib::mrOK}));
            texts << box.text;
        }
        return texts;
    }
    void Clear() { boxes_.shown.clear(); }

private:
    msgLib::FakeMessageBoxService boxes_;
};

// Answers the file dialog with the next queued file name (empty: cancelled) and records what
// it was asked.
class FakeChooser : public TFileChooser {
public:
    // Each request is recorded, even a cancelled one; an empty queued name is taken and means
    // cancel, an empty queue also means cancel and takes nothing.
    bool ChooseFile(QWidget*, const Request& request, QString& fileName) override
    {
        requests.append(request);
        if (answers.isEmpty() || answers.constFirst().isEmpty()) {
            if (!answers.isEmpty())
                answers.removeFirst();
            return false;
        }
        fileName = answers.takeFirst();
        return true;
    }
    QStringList answers;
    QVector<Request> requests;
};

// What the window showed at one status step.
struct Step {
    QString status;
    int percent;
    int pauseMs;
    // Equality and PrintTo let EXPECT_EQ compare whole step lists and print each step readably
    // when they differ.
    bool operator==(const Step& o) const { return status == o.status && percent == o.percent && pauseMs == o.pauseMs; }
};
void PrintTo(const Step& s, std::ostream* os)
{
    *os << "{" << s.status.toStdString() << ", " << s.percent << "%, " << s.pauseMs << "ms}";
}

class Window : public ::testing::Test {
protected:
    // Every test starts with the window shown and the file names under a temporary folder.
    void SetUp() override
    {
        source_ = dir_.filePath("old/configuration.dat");
        dest_ = dir_.filePath("new/configuration.dat");
        QDir(dir_.path()).mkpath("old");
        QDir(dir_.path()).mkpath("new");
        frm_.SetFileChooser(&chooser_);
        // The program folder has no Data folder beside it until a test makes one, which decides
        // where the destination dialog opens.
        frm_.SetProgramFolder(dir_.filePath("program"));
        // Replacing the window's pause records the status, bar value and asked-for milliseconds at
        // each step and returns at once, so transfers run fast and onStep_ can look at the files
        // between steps.
        frm_.SetPause([this](int ms) {
            steps_.append({Status(), Bar()->value(), ms});
            if (onStep_)
                onStep_(Status());
        });
        frm_.show();
        // Waiting for the window to be exposed lets simulated clicks and keys reach its widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm_));
    }

    // Sources are keyed with the earlier version's password, destinations with the current one.
    void MakeSource(const QString& sql = SourceSql()) { MakeDatabase(source_, OldDbPassword, sql); }
    void MakeDest(const QString& sql = kDestSql) { MakeDatabase(dest_, DbPassword, sql); }

    template <typename T>
    T* Child(const char* name)
    {
        // Failing to find the child is a test failure, and nullptr is returned.
        T* w = frm_.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* Source() { return Child<QLineEdit>("txtSource"); }
    QLineEdit* Dest() { return Child<QLineEdit>("txtDest"); }
    QProgressBar* Bar() { return Child<QProgressBar>("bar"); }
    QString Status() { return Child<QLabel>("labStatus")->text(); }

    // Types both file names and clicks "Transfer".
    void Transfer(const QString& source, const QString& dest)
    {
        // keyClicks adds to what the edit holds, so both are cleared first.
        Source()->clear();
        Dest()->clear();
        QTest::keyClicks(Source(), source);
        QTest::keyClicks(Dest(), dest);
        Transfer();
    }
    void Transfer() { QTest::mouseClick(Child<QPushButton>("btTransfer"), Qt::LeftButton); }

    // Clicks the folder button of an edit.
    void ClickButtonOf(QLineEdit* edit)
    {
        // The folder button is a QToolButton inside the edit; it must be visible to be clicked.
        QToolButton* button = edit->findChild<QToolButton*>();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // home_ is first, so HOME and the XDG folders point into the temporary folder before the
    // window is made; frm_ is last, so it is destroyed before the chooser it holds a pointer to.
    kvtest::TempHome home_;
    QTemporaryDir dir_;
    QString source_, dest_;
    Warnings warnings_;
    FakeChooser chooser_;
    QVector<Step> steps_;
    std::function<void(const QString&)> onStep_;
    TfrmMovendel frm_;
};

QVector<Step> SuccessfulSteps()
{
    QVector<Step> steps;
    // For example, step 2 (from 0), "Transfering random list configuration data...", is recorded
    // at 30 per cent with a 100 ms pause.
    for (int i = 0; i < kSteps.size(); ++i) steps.append({kSteps[i], 10 * (i + 1), 100});
    return steps;
}

}  // namespace

// ---------------------------------------------------------------------------------------

TEST_F(Window, StartsAsAFixedDialogWaitingForTheFiles)
{
    EXPECT_EQ(frm_.windowTitle(), "Data Transfer");
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(frm_.minimumSize(), frm_.maximumSize()) << "the window cannot be resized";
    EXPECT_GE(frm_.width(), 458);
    EXPECT_GE(frm_.height(), 234);
    EXPECT_EQ(Status(), kInitialStatus);
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_FALSE(Bar()->isTextVisible());
    // The source edit has the focus at the start.
    EXPECT_EQ(frm_.focusWidget(), Source());
    EXPECT_EQ(Child<QLabel>("RzLabel1")->text(), "Data Transfer for Kestrava 4.2");
}

TEST_F(Window, FullTransferCopiesEverythingWithListIdsMapped)
{
    MakeSource();
    MakeDest();
    // Snapshots of source, destination log and schedules, to show the source is only read and the
    // log and old schedule stay as they were.
    const QStringList sourceBefore = Dump(source_, OldDbPassword);
    const QStringList destLogBefore = Dump(dest_, DbPassword, {"ScheduleLog"});
    const auto destSchedulesBefore = Schedules(dest_, DbPassword);

    Transfer(source_, dest_);

    EXPECT_TRUE(warnings_.Shown().isEmpty()) << warnings_.Shown().join("; ").toStdString();
    EXPECT_EQ(Dump(source_, OldDbPassword), sourceBefore) << "the source is only read";

    TDbController db(dest_, DbPassword);
    // Lists appended after the destination's own, in the source's id order: 7 -> 3, 12 -> 4, 30 -> 5.
    const QVector<TRLItem> lists = db.LoadRandomLists();
    // The destination's two lists, then the three copies.
    ASSERT_EQ(lists.size(), 5);
    EXPECT_EQ(lists[0].Name, "Mine");
    EXPECT_EQ(lists[0].Items.Strings(), QStringList({"/m/a.swf"}));
    EXPECT_EQ(lists[1].Name, "Other");
    const struct {
        int id;
        QString name, desc;
        QStringList entries;
        int formType;
    } copies[] = {
        {3, "Beach", "sunny 'days'", {"/pics/a.gif", "/pics/b.JPG"}, 3},
        {4, "Beach", "x'); DROP TABLE rlsRecord; --", {"/pics/c.bmp"}, 3},
        {5, "Savers", "", {"/savers/x.scr"}, 1},
    };
    for (int i = 0; i < 3; ++i) {
        const TRLItem& l = lists[2 + i];
        EXPECT_EQ(l.rlsId, copies[i].id);
        EXPECT_EQ(l.Name, copies[i].name);
        EXPECT_EQ(l.Description, copies[i].desc);
        EXPECT_EQ(l.Items.Strings(), copies[i].entries);
        EXPECT_EQ(l.FormType, copies[i].formType);
    }
    // Columns are name, kind, list id, order: "/pics/a.gif" stored with kind 4 and "/pics/b.JPG"
    // with 0 both come out with kind 3, and "/savers/x.scr" with 1.
    EXPECT_EQ(Dump(dest_, DbPassword, {"RandomList"}),
              QStringList({"RandomList: /m/a.swf|2|1|0", "RandomList: /m/b.jpg|3|2|0", "RandomList: /pics/a.gif|3|3|0",
                           "RandomList: /pics/b.JPG|3|3|1", "RandomList: /pics/c.bmp|3|4|0",
                           "RandomList: /savers/x.scr|1|5|0"}))
        << "entries keep their order and get their kinds from their names";

    // Wallpaper: its lists replaced by the copies (12, 7 -> 4, 3), its options overwritten;
    // the last picture and the time of the last change are the destination's own.
    const TWallpaper w = db.LoadWallpaper();
    EXPECT_EQ(w.WallpaperRLs, TWallpaperRLs({4, 3}));
    EXPECT_EQ(w.Placement, 2);
    EXPECT_EQ(w.IntervalType, 3);
    EXPECT_EQ(w.IntervalHour, 1);
    EXPECT_EQ(w.IntervalMinute, 2);
    EXPECT_EQ(w.IntervalSecond, 3);
    EXPECT_TRUE(w.Activate);
    EXPECT_EQ(w.RandomType, 0);
    EXPECT_FALSE(w.AutoResize);
    EXPECT_TRUE(w.AutoColor);
    EXPECT_TRUE(w.Border);
    EXPECT_EQ(w.BorderColor, "$00FF8040");
    // Empty although the source's last wallpaper is "/pics/a.gif".
    EXPECT_EQ(w.LastWallpaper, "");

    EXPECT_EQ(db.LoadMusicList(), QStringList({"/music/one.mid", "/music/two.mp3"}));
    // Only the first three entries are checked: the two copied folders in order, then an empty
    // one, so the destination's own "/old" is gone.
    EXPECT_EQ(db.LoadSearchFolders().mid(0, 3), QStringList({"/pics", "/home/bob/Pictures", ""}));

    const TPreference p = db.LoadPreference();
    EXPECT_TRUE(p.Autorun);
    EXPECT_EQ(p.activateHotKey, "A");
    EXPECT_EQ(p.executeHotKey, "E");
    EXPECT_EQ(p.nextHotKey, "N");
    EXPECT_EQ(p.Width, 800);
    EXPECT_EQ(p.Height, 600);
    EXPECT_EQ(p.selectedlanguage, "Deutsch");
    EXPECT_TRUE(p.menuEffect);
    EXPECT_EQ(p.runtimes, 17) << "the run count travels too";

    // Schedules appended with new ids and their lists mapped; the old one untouched.
    const auto sourceSchedules = Schedules(source_, OldDbPassword);
    const auto schedules = Schedules(dest_, DbPassword);
    ASSERT_EQ(schedules.size(), 4);
    // The destination's own schedule keeps its settings and its list 1.
    EXPECT_EQ(ScheduleSettings(schedules[0]), ScheduleSettings(destSchedulesBefore[0]));
    EXPECT_EQ(Ids(schedules[0].RLs), QList<int>({1}));
    // Weekend's 12, 7 become 4, 3; Holiday's 30, 7 become 5, 3; Plain has none; their sids are 2,
    // 3 and 4, after the destination's 1.
    const QList<QList<int>> mapped = {{4, 3}, {5, 3}, {}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(schedules[1 + i].sid, 2 + i);
        EXPECT_EQ(ScheduleSettings(schedules[1 + i]), ScheduleSettings(sourceSchedules[i]));
        EXPECT_EQ(Ids(schedules[1 + i].RLs), mapped[i]) << schedules[1 + i].sname.toStdString();
    }
    EXPECT_EQ(Dump(dest_, DbPassword, {"ScheduleLog"}), destLogBefore) << "the schedule log is not copied";
}

TEST_F(Window, StatusTextsAndProgressShowAfterEachStepInOrder)
{
    MakeSource();
    MakeDest();
    // What the destination holds when each status text shows.
    QStringList seen;
    // New connections at each pause see what another reader of the destination would see at that
    // step.
    onStep_ = [&](const QString& status) {
        TDbController db(dest_, DbPassword);
        TSchedule s(dest_, DbPassword);
        s.LoadSchedules();
        const TPreference p = db.LoadPreference();
        seen << QString("%1: lists %2, wallpaper %3, music %4, runs %5, schedules %6")
                    .arg(status)
                    .arg(db.LoadRandomLists().size())
                    .arg(db.LoadWallpaperRLs().size())
                    .arg(db.LoadMusicList().size())
                    .arg(p.runtimes)
                    .arg(s.Items.size());
    };

    Transfer(source_, dest_);

    // Eight steps, 10 to 80 per cent, each with a 100 ms pause.
    EXPECT_EQ(steps_, SuccessfulSteps());
    EXPECT_EQ(Status(), "Finished");
    EXPECT_EQ(Bar()->value(), 100);
    EXPECT_TRUE(warnings_.Shown().isEmpty());
    // Another reader sees the destination as it was until the last step has written it all.
    EXPECT_EQ(seen,
              QStringList({
                  "Opening source configuration file...: lists 2, wallpaper 1, music 1, runs 0, schedules 1",
                  "Opening destination configuration file...: lists 2, wallpaper 1, music 1, runs 0, schedules 1",
                  "Transfering random list configuration data...: lists 2, wallpaper 1, music 1, runs 0, schedules 1",
                  "Transfering wallpaper configuration data...: lists 2, wallpaper 1, music 1, runs 0, schedules 1",
                  "Transfering music data...: lists 2, wallpaper 1, music 1, runs 0, schedules 1",
                  "Transfering other configuration data...: lists 2, wallpaper 1, music 1, runs 0, schedules 1",
                  "Transfering schedule configuration data...: lists 5, wallpaper 2, music 2, runs 17, schedules 4",
                  "Finished: lists 5, wallpaper 2, music 2, runs 17, schedules 4",
              }));
}

TEST_F(Window, ListsOfTheSameNameEachKeepTheirOwnSchedule)
{
    // Two "Beach" lists with different entries; each schedule names only one of them.
    SourceOptions o;
    // An empty wallpaper list in the source, so the destination's list {2} must be replaced by
    // nothing.
    o.wallpaperIds = {};
    o.holidayIds = {12};
    // Weekend is left naming only list 7 and Holiday only list 12, both "Beach".
    o.extraSql =
        "DELETE FROM ScheduleRL WHERE sid = 3;\n"
        "INSERT INTO ScheduleRL VALUES (3, 7, 0);\n";
    MakeSource(SourceSql(o));
    MakeDest();

    Transfer(source_, dest_);
    ASSERT_TRUE(warnings_.Shown().isEmpty()) << warnings_.Shown().join("; ").toStdString();

    TDbController db(dest_, DbPassword);
    QHash<int, TRLItem> byId;
    for (const TRLItem& l : db.LoadRandomLists()) byId.insert(l.rlsId, l);
    const auto schedules = Schedules(dest_, DbPassword);
    ASSERT_EQ(schedules.size(), 4);
    const TScheduleRecord& weekend = schedules[1];
    const TScheduleRecord& holiday = schedules[2];
    ASSERT_EQ(weekend.sname, "Weekend");
    ASSERT_EQ(holiday.sname, "Holiday");
    ASSERT_EQ(weekend.RLs.size(), 1);
    ASSERT_EQ(holiday.RLs.size(), 1);
    // Matching by name would give both schedules the same list.
    EXPECT_NE(weekend.RLs[0], holiday.RLs[0]);
    EXPECT_EQ(byId.value(weekend.RLs[0]).Name, "Beach");
    EXPECT_EQ(byId.value(weekend.RLs[0]).Items.Strings(), QStringList({"/pics/a.gif", "/pics/b.JPG"}));
    EXPECT_EQ(byId.value(holiday.RLs[0]).Name, "Beach");
    EXPECT_EQ(byId.value(holiday.RLs[0]).Items.Strings(), QStringList({"/pics/c.bmp"}));
    EXPECT_TRUE(db.LoadWallpaperRLs().isEmpty()) << "an empty wallpaper list replaces the destination's";
}

TEST_F(Window, AnEmptyWallpaperTableIsTransferredWithTheDefaultColour)
{
    // An empty table reads as a record of zeros and empty texts; its empty border colour is the
    // default colour, not a colour that cannot be read.
    SourceOptions o;
    o.extraSql = "DELETE FROM Wallpaper;";
    MakeSource(SourceSql(o));
    MakeDest();
    Transfer(source_, dest_);
    EXPECT_TRUE(warnings_.Shown().isEmpty()) << warnings_.Shown().join("; ").toStdString();
    TDbController db(dest_, DbPassword);
    EXPECT_EQ(db.LoadRandomLists().size(), 5);
    const TWallpaper w = db.LoadWallpaper();
    // "clBlack" is what the empty colour becomes.
    EXPECT_EQ(w.BorderColor, "clBlack");
    EXPECT_FALSE(w.Activate);
    // The destination's one schedule and the three copied.
    EXPECT_EQ(Schedules(dest_, DbPassword).size(), 1 + 3);
}

TEST_F(Window, SecondTransferDoublesListsAndSchedulesAndRewritesTheRest)
{
    MakeSource();
    MakeDest();
    // Tables that a transfer overwrites rather than appends to.
    const QStringList replaced = {"Wallpaper", "MusicList", "SearchFolders", "Preference"};

    Transfer(source_, dest_);
    ASSERT_TRUE(warnings_.Shown().isEmpty());
    const QStringList afterOne = Dump(dest_, DbPassword, replaced);
    // Cleared so the second transfer's steps are compared on their own.
    steps_.clear();

    Transfer(source_, dest_);
    EXPECT_TRUE(warnings_.Shown().isEmpty()) << warnings_.Shown().join("; ").toStdString();
    EXPECT_EQ(steps_, SuccessfulSteps()) << "each transfer shows its progress from the start";
    // The second transfer leaves these tables as the first did: they are written over, not added
    // to.
    EXPECT_EQ(Dump(dest_, DbPassword, replaced), afterOne);

    TDbController db(dest_, DbPassword);
    const QVector<TRLItem> lists = db.LoadRandomLists();
    ASSERT_EQ(lists.size(), 2 + 3 + 3);
    for (int i = 0; i < 3; ++i) {
        // The second copies take ids 6, 7 and 8 (7 -> 6, 12 -> 7, 30 -> 8), each a copy of the
        // first copy at the same position.
        EXPECT_EQ(lists[5 + i].rlsId, 6 + i);
        EXPECT_EQ(lists[5 + i].Name, lists[2 + i].Name);
        EXPECT_EQ(lists[5 + i].Items.Strings(), lists[2 + i].Items.Strings());
    }
    EXPECT_EQ(db.LoadWallpaperRLs(), TWallpaperRLs({7, 6})) << "the wallpaper names the second copies";

    const auto schedules = Schedules(dest_, DbPassword);
    ASSERT_EQ(schedules.size(), 1 + 3 + 3);
    // Weekend's 12, 7 become 7, 6 and Holiday's 30, 7 become 8, 6; the new sids are 5, 6 and 7.
    const QList<QList<int>> second = {{7, 6}, {8, 6}, {}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(schedules[4 + i].sid, 5 + i);
        EXPECT_EQ(ScheduleSettings(schedules[4 + i]), ScheduleSettings(schedules[1 + i]));
        EXPECT_EQ(Ids(schedules[4 + i].RLs), second[i]);
    }
}

// A second click while the transfer runs (a double click) is input the window does not take:
// one transfer, not two.
TEST_F(Window, AClickWhileTheTransferRunsStartsNoSecondOne)
{
    MakeSource();
    MakeDest();
    QPushButton* button = Child<QPushButton>("btTransfer");
    bool clicked = false;
    // At the first pause a press and a release are posted to the button; they are handled only
    // when the event loop runs again.
    onStep_ = [&](const QString&) {
        if (clicked)
            return;
        clicked = true;  // queued as the display would queue it, taken when the loop runs again
        const QPointF centre = QRectF(button->rect()).center();
        const QPointF global = button->mapToGlobal(centre);
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                                            Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                                            Qt::NoButton, Qt::NoModifier));
    };
    Transfer(source_, dest_);
    // Lets the posted click be delivered, so a second transfer would show in the steps and counts.
    QTest::qWait(50);
    EXPECT_EQ(steps_, SuccessfulSteps());
    // Two own lists and three copied: one transfer, not two.
    EXPECT_EQ(TDbController(dest_, DbPassword).LoadRandomLists().size(), 2 + 3);
    EXPECT_EQ(Schedules(dest_, DbPassword).size(), 1 + 3);
    // After the transfer the button takes clicks again.
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(Window, SourceThatCannotBeOpenedWritesNothing)
{
    MakeDest();
    // A folder whose name ends in ".dat".
    QDir(dir_.path()).mkpath("folder.dat");
    const QStringList destBefore = Dump(dest_, DbPassword);
    // A missing file, an empty name and a folder each give the open warning before any step is
    // shown.
    for (const QString& source : {dir_.filePath("missing.dat"), QString(), dir_.filePath("folder.dat")}) {
        SCOPED_TRACE(source.toStdString());
        warnings_.Clear();
        Transfer(source, dest_);
        EXPECT_EQ(warnings_.Shown(), QStringList({kOpenFailed}));
        // No step at all was recorded: the warning comes before the first pause.
        EXPECT_TRUE(steps_.isEmpty());
        EXPECT_EQ(Status(), kInitialStatus);
        EXPECT_EQ(Bar()->value(), 0);
        EXPECT_EQ(Dump(dest_, DbPassword), destBefore);
    }
}

TEST_F(Window, FailedOpenLeavesTheLastTransfersStatusAndBar)
{
    MakeSource();
    MakeDest();
    Transfer(source_, dest_);
    ASSERT_EQ(Bar()->value(), 100);
    steps_.clear();

    Transfer(dir_.filePath("missing.dat"), dest_);
    EXPECT_EQ(warnings_.Shown(), QStringList({kOpenFailed}));
    // A failed open resets neither status nor bar: both stay as the finished transfer left them.
    EXPECT_EQ(Status(), "Finished");
    EXPECT_EQ(Bar()->value(), 100);
}

TEST_F(Window, MissingDestinationStopsAfterOpeningTheSource)
{
    MakeSource();
    Transfer(source_, dir_.filePath("new/missing.dat"));
    EXPECT_EQ(warnings_.Shown(), QStringList({kTransferFailed}));
    // The transfer stops after its first step, at 10 per cent.
    EXPECT_EQ(Status(), "Opening source configuration file...");
    EXPECT_EQ(Bar()->value(), 10);
    // Opening the destination must not make a file that is not there.
    EXPECT_FALSE(QFile::exists(dir_.filePath("new/missing.dat"))) << "no file is created";
}

// A source that is damaged or made to harm: the transfer ends with the warning and the status
// of the last finished step, and the destination is left as it was.
struct DamagedSource {
    const char* what;
    std::function<void(const QString& file)> make;
    // The status expected when the transfer stops.
    QString lastStatus;  // empty: nothing was shown
};

void PrintTo(const DamagedSource& d, std::ostream* os)
{
    *os << d.what;
}

// The window fixture run once for each damaged source.
class Damaged : public Window, public ::testing::WithParamInterface<DamagedSource> {};

TEST_P(Damaged, EndsWithTheWarningAndLeavesTheDestinationAsItWas)
{
    GetParam().make(source_);
    MakeDest();
    // DumpAll takes in every table, counters included.
    const QStringList before = DumpAll(dest_, DbPassword);
    // Raw bytes are compared, which also shows writes that leave the rows alike.
    const QByteArray sourceBytes = kvtest::ReadAll(source_);

    Transfer(source_, dest_);

    EXPECT_EQ(warnings_.Shown(), QStringList({kTransferFailed}));
    EXPECT_EQ(Status(), GetParam().lastStatus);
    EXPECT_EQ(DumpAll(dest_, DbPassword), before);
    QFile f(source_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), sourceBytes) << "the source is never written";
}

namespace {

// The status left shown when a transfer stops at each point: for example, a failure while reading
// the source's wallpaper leaves kAfterLists.
const QString kAfterOpen = "Opening destination configuration file...";
const QString kAfterLists = "Transfering random list configuration data...";
const QString kAfterWallpaper = "Transfering wallpaper configuration data...";
const QString kAfterMusic = "Transfering music data...";
const QString kAfterOther = "Transfering other configuration data...";

// Writes raw bytes, so the file need not be a database at all.
void WriteBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Options and password are copied into the maker, which each parameterized test runs later on its
// own file.
std::function<void(const QString&)> Source(const SourceOptions& o, const QString& password = OldDbPassword)
{
    return [=](const QString& file) { MakeDatabase(file, password, SourceSql(o)); };
}

// Default options with one change applied.
SourceOptions With(std::function<void(SourceOptions&)> change)
{
    SourceOptions o;
    change(o);
    return o;
}

}  // namespace

// A source keyed with the current password, a file that is not a database and an empty file all
// stop at kAfterOpen; missing or unknown list ids stop after the step that reads them.
INSTANTIATE_TEST_SUITE_P(
    Sources, Damaged,
    ::testing::Values(
        DamagedSource{"current password", Source({}, DbPassword), kAfterOpen},
        DamagedSource{"not a database",
                      [](const QString& f) { WriteBytes(f, QByteArray("Standard Jet DB\0\0\0\0", 19).repeated(100)); },
                      kAfterOpen},
        DamagedSource{"empty file", [](const QString& f) { WriteBytes(f, {}); }, kAfterOpen},
        DamagedSource{"no wallpaper list table",
                      Source(With([](SourceOptions& o) { o.extraSql = "DROP TABLE WallpaperRL;"; })), kAfterLists},
        DamagedSource{"wallpaper list id without a list", Source(With([](SourceOptions& o) {
                          // List 99 does not exist in the source.
                          o.wallpaperIds = {12, 99, 7};
                      })),
                      kAfterLists},
        DamagedSource{"wallpaper list id 0", Source(With([](SourceOptions& o) { o.wallpaperIds = {0}; })), kAfterLists},
        // Would set other columns if it were pasted into the statement.
        // Colours are checked before anything is written.
        DamagedSource{"crafted border colour",
                      Source(With([](SourceOptions& o) { o.borderColor = "clRed',LastWallpaper='/evil"; })),
                      kAfterOpen},
        DamagedSource{"border colour that is no colour", Source(With([](SourceOptions& o) { o.borderColor = "red"; })),
                      kAfterOpen},
        DamagedSource{"no preference table",
                      Source(With([](SourceOptions& o) { o.extraSql = "DROP TABLE Preference;"; })), kAfterMusic},
        DamagedSource{"schedule list id without a list", Source(With([](SourceOptions& o) {
                          // Holiday names list 30 and a list 99 that does not exist.
                          o.holidayIds = {30, 99};
                      })),
                      kAfterOther},
        DamagedSource{"crafted schedule colour",
                      Source(With([](SourceOptions& o) { o.weekendFlashBack = "clRed');DELETE FROM rlsRecord;--"; })),
                      kAfterOpen},
        DamagedSource{"schedule without its settings rows",
                      Source(With([](SourceOptions& o) { o.extraSql = "DROP TABLE smconfig;"; })), kAfterOther}),
    [](const ::testing::TestParamInfo<DamagedSource>& info) {
        // Runs of characters other than letters and digits become "_", as test names need:
        // "wallpaper list id 0" becomes "wallpaper_list_id_0".
        QString name = QString::fromLatin1(info.param.what);
        name.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
        return name.toStdString();
    });

TEST_F(Window, MissingScheduleMappingTakesBackTheSchedulesAddedBefore)
{
    SourceOptions o;
    // Weekend is appended before Holiday's list 99 fails, so it must be taken back.
    o.holidayIds = {30, 99};
    MakeSource(SourceSql(o));
    MakeDest();

    Transfer(source_, dest_);

    EXPECT_EQ(warnings_.Shown(), QStringList({kTransferFailed}));
    const auto schedules = Schedules(dest_, DbPassword);
    ASSERT_EQ(schedules.size(), 1) << "only the existing one: the one added before the failure is gone";
    EXPECT_EQ(schedules[0].sname, "Existing");
    // The one ssconfig row left is the existing schedule's.
    EXPECT_EQ(Dump(dest_, DbPassword, {"ssconfig"}).size(), 1);
    // The run count written in an earlier step is back at the destination's 0.
    EXPECT_EQ(TDbController(dest_, DbPassword).LoadPreference().runtimes, 0) << "the steps before are undone";
}

TEST_F(Window, MissingWallpaperMappingStopsWithNoListAppended)
{
    SourceOptions o;
    o.wallpaperIds = {12, 99};
    MakeSource(SourceSql(o));
    MakeDest();

    Transfer(source_, dest_);

    EXPECT_EQ(warnings_.Shown(), QStringList({kTransferFailed}));
    EXPECT_EQ(Status(), kAfterLists);
    // The third step, random lists, was the last one shown: 30 per cent.
    EXPECT_EQ(Bar()->value(), 30);
    TDbController db(dest_, DbPassword);
    EXPECT_EQ(db.LoadRandomLists().size(), 2);
    // The destination keeps its wallpaper list {2} and its placement 0.
    EXPECT_EQ(db.LoadWallpaperRLs(), TWallpaperRLs({2})) << "nothing of the wallpaper is written";
    EXPECT_EQ(db.LoadWallpaper().Placement, 0);
}

TEST_F(Window, ColumnsTheEarlierVersionLacksTakeTheirDefaults)
{
    SourceOptions o;
    // Rebuilds Wallpaper without LastWallpaper, PrevChange and BorderColor, and Preference without
    // menuEffect and runtimes.
    o.extraSql =
        "CREATE TABLE w AS SELECT wid, Placement, IntervalType, IntervalHour, IntervalMinute, IntervalSecond,"
        " Activate, RandomType, AutoResize, AutoColor, Border FROM Wallpaper;\n"
        "DROP TABLE Wallpaper;\n"
        "ALTER TABLE w RENAME TO Wallpaper;\n"
        "CREATE TABLE p AS SELECT Autorun, activateHotKey, executeHotKey, nextHotKey, Width, Height,"
        " selectedlanguage FROM Preference;\n"
        "DROP TABLE Preference;\n"
        "ALTER TABLE p RENAME TO Preference;\n";
    MakeSource(SourceSql(o));
    // The destination's own values for those columns, which the transfer must replace with
    // defaults rather than keep.
    MakeDest("UPDATE Preference SET menuEffect = -1, runtimes = 5; UPDATE Wallpaper SET BorderColor = 'clRed';");

    Transfer(source_, dest_);

    EXPECT_TRUE(warnings_.Shown().isEmpty()) << warnings_.Shown().join("; ").toStdString();
    TDbController db(dest_, DbPassword);
    // The missing colour becomes "clBlack", not the destination's "clRed"; columns that exist,
    // such as Placement and the language, are copied.
    EXPECT_EQ(db.LoadWallpaper().BorderColor, "clBlack");
    EXPECT_EQ(db.LoadWallpaper().Placement, 2);
    EXPECT_FALSE(db.LoadPreference().menuEffect);
    EXPECT_EQ(db.LoadPreference().runtimes, 0);
    EXPECT_EQ(db.LoadPreference().selectedlanguage, "Deutsch");
}

// A destination that fails one statement part-way (as a full disk would): the transfer takes
// back everything it wrote, and once the cause is gone a transfer copies each list once, the
// destination ending as after one clean transfer.
struct FailingStatement {
    const char* what;
    // Text placed after "CREATE TRIGGER failing" that selects the statement to fail.
    QString trigger;  // on the destination; it fails the statement
    QString lastStatus;
};

void PrintTo(const FailingStatement& f, std::ostream* os)
{
    *os << f.what;
}

class FailingDestination : public Window, public ::testing::WithParamInterface<FailingStatement> {};

TEST_P(FailingDestination, LeavesEveryTableAsItWasAndARetryCopiesEachListOnce)
{
    MakeSource();
    MakeDest();
    // RAISE(ABORT) fails that one statement, as a full disk would.
    ExecuteOn(dest_, DbPassword,
              "CREATE TRIGGER failing " + GetParam().trigger + " BEGIN SELECT RAISE(ABORT, 'full'); END");
    const QStringList before = DumpAll(dest_, DbPassword);

    Transfer(source_, dest_);

    EXPECT_EQ(warnings_.Shown(), QStringList({kTransferFailed}));
    EXPECT_EQ(Status(), GetParam().lastStatus);
    EXPECT_EQ(DumpAll(dest_, DbPassword), before);

    // With the trigger gone a retry must succeed; then a fresh copy of the destination given one
    // transfer must match it exactly, counters included, so the failed run left no list twice and
    // no counter raised.
    warnings_.Clear();
    ExecuteOn(dest_, DbPassword, "DROP TRIGGER failing");
    Transfer(source_, dest_);
    ASSERT_TRUE(warnings_.Shown().isEmpty()) << warnings_.Shown().join("; ").toStdString();
    EXPECT_EQ(Status(), "Finished");

    const QString once = dir_.filePath("new/once.dat");
    MakeDatabase(once, DbPassword, kDestSql);
    Transfer(source_, once);
    ASSERT_TRUE(warnings_.Shown().isEmpty()) << warnings_.Shown().join("; ").toStdString();
    EXPECT_EQ(DumpAll(dest_, DbPassword), DumpAll(once, DbPassword));
    QStringList names;
    for (const TRLItem& l : TDbController(dest_, DbPassword).LoadRandomLists()) names << l.Name;
    EXPECT_EQ(names, QStringList({"Mine", "Other", "Beach", "Beach", "Savers"}));
    EXPECT_EQ(Schedules(dest_, DbPassword).size(), 1 + 3);
}

// The preference is written in the step after music, so a failure there still shows kAfterMusic;
// "Plain" is the third schedule, failing after two were added.
INSTANTIATE_TEST_SUITE_P(
    Points, FailingDestination,
    ::testing::Values(FailingStatement{"after the random lists", "BEFORE INSERT ON WallpaperRL", kAfterLists},
                      FailingStatement{"after the music", "BEFORE INSERT ON SearchFolders", kAfterMusic},
                      FailingStatement{"after the preference", "BEFORE UPDATE ON Preference", kAfterMusic},
                      FailingStatement{"after the first schedules",
                                       "BEFORE INSERT ON schedule WHEN NEW.sname = 'Plain'", kAfterOther},
                      // The very last statement of the transfer: the last schedule's music settings.
                      FailingStatement{
                          "at the last statement",
                          "BEFORE INSERT ON smconfig WHEN (SELECT sname FROM schedule WHERE sid = NEW.sid) = 'Plain'",
                          kAfterOther}),
    [](const ::testing::TestParamInfo<FailingStatement>& info) {
        // Same naming rule as the damaged sources: each run of other characters becomes "_".
        QString name = QString::fromLatin1(info.param.what);
        name.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
        return name.toStdString();
    });

// ---- file buttons ----

TEST_F(Window, SourceButtonTakesAnExistingChosenFile)
{
    MakeSource();
    Source()->setText("typed");
    chooser_.answers = {source_};
    ClickButtonOf(Source());
    EXPECT_EQ(Source()->text(), source_);
    ASSERT_EQ(chooser_.requests.size(), 1);
    EXPECT_EQ(chooser_.requests[0].filter, "Tovra Configuration File (*.dat)");
    // No Data folder beside the program and none in the data home, so no folder is suggested.
    EXPECT_EQ(chooser_.requests[0].initialDir, "");

    // A cancelled dialog keeps the chosen name and warns of nothing.
    chooser_.answers = {QString()};  // cancelled
    ClickButtonOf(Source());
    EXPECT_EQ(Source()->text(), source_);
    EXPECT_TRUE(warnings_.Shown().isEmpty());
}

TEST_F(Window, ChosenFileThatIsNotThereIsRefused)
{
    const QString gone = dir_.filePath("gone.dat");
    // Both edits refuse a chosen file that is missing, keep their text and show "<name> does not
    // exist!".
    for (QLineEdit* edit : {Source(), Dest()}) {
        warnings_.Clear();
        edit->setText("as before");
        chooser_.answers = {gone};
        ClickButtonOf(edit);
        EXPECT_EQ(edit->text(), "as before");
        EXPECT_EQ(warnings_.Shown(), QStringList({gone + " does not exist!"}));
    }
}

TEST_F(Window, DestinationDialogStartsInTheProgramsDataFolder)
{
    MakeDest();
    chooser_.answers = {dest_};
    ClickButtonOf(Dest());
    EXPECT_EQ(Dest()->text(), dest_);
    EXPECT_EQ(chooser_.requests.last().initialDir, "") << "no Data folder beside the program";

    // A system install: the user's own configuration folder.
    const QString users = home_.dataHome() + "/kestrava-vurada/Data";
    QDir().mkpath(users);
    chooser_.answers = {dest_};
    ClickButtonOf(Dest());
    EXPECT_EQ(chooser_.requests.last().initialDir, users);
    QDir(users).removeRecursively();

    // With a Data folder beside the program the dialog opens there.
    QDir(dir_.path()).mkpath("program/Data");
    chooser_.answers = {dest_, source_};
    MakeSource();
    ClickButtonOf(Dest());
    EXPECT_EQ(chooser_.requests.last().initialDir, dir_.filePath("program/Data"));
    ClickButtonOf(Source());
    // The source dialog opens in the folder the destination dialog used.
    EXPECT_EQ(chooser_.requests.last().initialDir, dir_.filePath("program/Data")) << "the dialog keeps its folder";
    EXPECT_EQ(Source()->text(), source_);
}

TEST_F(Window, CloseButtonClosesTheWindow)
{
    QTest::mouseClick(Child<QPushButton>("btClose"), Qt::LeftButton);
    EXPECT_FALSE(frm_.isVisible());
}

TEST_F(Window, TheSourceIsOpenedForReadingOnlyAndKeepsItsJournalMode)
{
    // A source in the rollback journal mode, as the earlier version left its files.
    MakeSource();
    {
        platform::Connection c;
        c.SetConnectionString("Data Source=" + source_ + ";Jet OLEDB:Database Password=" + OldDbPassword);
        c.Open();
        // The rollback journal mode leaves no "-wal" file beside the source.
        c.Execute("PRAGMA journal_mode=DELETE");
    }
    ASSERT_FALSE(QFileInfo::exists(source_ + "-wal"));
    const QByteArray sourceBytes = kvtest::ReadAll(source_);
    MakeDest();

    Transfer(source_, dest_);

    EXPECT_EQ(warnings_.Shown(), QStringList());
    EXPECT_EQ(Status(), "Finished");
    // Unchanged bytes and no "-wal" or "-shm" files show the source was opened for reading only,
    // with no change of journal mode.
    EXPECT_EQ(kvtest::ReadAll(source_), sourceBytes) << "the source is never written";
    EXPECT_FALSE(QFileInfo::exists(source_ + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(source_ + "-shm"));
}
