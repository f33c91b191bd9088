/*
 * Tests TSchedule's storage of schedule records in a temporary database, and its choice of the
 * schedule that applies at a given time. AddSchedule writes a record, its settings and its RLs
 * list and returns the new id. LoadSchedules reads the records back and appends them to Items.
 * UpdateSchedule and DeleteSchedule rewrite or remove stored records, and FindActiveSchedule picks
 * a record from whatever Items holds. Several tests add triggers that make a write fail part way,
 * then open a second TSchedule on the same file to check that none of the partial change was kept.
 */
#include "core/DbTestFixture.h"
#include "core/Schedule.h"
#include "platform/KvError.h"
#include "support/ScheduleText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <functional>

using kvtest::TempDatabase;

using kvtest::ErrorText;

namespace {

// Every field of a record, for comparisons with a readable difference.
std::string Describe(const TScheduleRecord& r)
{
    QStringList rls;
    for (int32_t id : r.RLs) rls << QString::number(id);
    // The id goes in front of ScheduleSettings' text and the RLs after it, joined with commas in
    // stored order, so a reordering or a lost duplicate shows up as a differing string.
    return "sid=" + std::to_string(r.sid) + " " + kvtest::ScheduleSettings(r) + " RLs=" + rls.join(',').toStdString();
}

// A record with a different value in every field.
TScheduleRecord Sample(const QString& name = "Bob's show")
{
    TScheduleRecord r;
    r.sname = name;
    // The apostrophe in the name and the double quotes here check that texts with quote characters
    // survive the SQL round trip.
    r.sdesc = "weekends; \"quoted\"";
    r.randomtype = 1;
    r.plantype = 1;
    r.planid = 6;
    r.cbegin = EncodeDateTime(2024, 12, 24, 18, 0, 0);
    r.cend = EncodeDateTime(2025, 1, 2);  // midnight
    r.saverrt = 3;
    r.savermute = true;
    // 65535 is the largest value of a 16-bit field, which is the width FieldsKeepTheirWidths finds
    // for this setting.
    r.saverinterval = 65535;
    r.Flash = {2, 1, 1, 300, true, "clNavy"};
    r.Picture = {3, 151, 45, 20, "$00FF8040"};
    r.playmusic = true;
    r.playtype = 1;
    r.loop = true;
    // 5 appears twice, so the round trip must keep duplicates and the order of the entries.
    r.RLs = {5, 3, 5};
    return r;
}

// Reads the first column of the first row, so the SQL must return a single number such as
// count(*). The record set is closed before the value is returned.
int64_t Count(TDbHelper& db, const QString& sql)
{
    auto rs = db.OpenQuery(sql);
    const int64_t n = VarAsInteger(rs->Fields(rs->FieldNames().first()).Value());
    rs->Close();
    return n;
}

}  // namespace

TEST(Schedule, AddedScheduleRoundTripsEveryField)
{
    TempDatabase tmp;
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    const TScheduleRecord in = Sample();
    const int32_t first = s->AddSchedule(in);
    const int32_t second = s->AddSchedule(Sample("Other"));
    EXPECT_GT(first, 0);
    // Ids grow with each add.
    EXPECT_GT(second, first);
    EXPECT_EQ(in.sid, 0) << "the record passed in is not changed";
    // Adding writes only to the database. Items is filled by LoadSchedules alone.
    EXPECT_TRUE(s->Items.isEmpty());

    s->LoadSchedules();
    ASSERT_EQ(s->Items.size(), 2);
    TScheduleRecord want = in;
    // sid is 16 bits wide, so the expected record narrows the returned int32_t id the same way.
    want.sid = uint16_t(first);
    EXPECT_EQ(Describe(s->Items[0]), Describe(want));
    EXPECT_EQ(s->Items[1].sid, second);
    s->LoadSchedules();  // appends again
    // LoadSchedules does not clear Items first: 2 loaded, plus the same 2 again, makes 4.
    EXPECT_EQ(s->Items.size(), 4);
}

TEST(Schedule, UpdateRewritesEveryFieldAndTheLists)
{
    TempDatabase tmp;
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    const int32_t id = s->AddSchedule(Sample());
    const int32_t other = s->AddSchedule(Sample("untouched"));

    TScheduleRecord r;  // every field back to its zero, but the texts
    r.sid = uint16_t(id);
    r.sname = "it's renamed";
    r.sdesc = "";
    r.cbegin = EncodeDateTime(2030, 1, 1, 0, 0, 1);
    r.cend = EncodeDateTime(2030, 2, 1);
    r.Flash.flashbackground = "clBlack";
    r.Picture.picbackground = "clWhite";
    // One entry replaces the stored three rather than being added to them.
    r.RLs = {7};
    EXPECT_TRUE(s->UpdateSchedule(r));
    s->LoadSchedules();
    ASSERT_EQ(s->Items.size(), 2);
    EXPECT_EQ(Describe(s->Items[0]), Describe(r));
    EXPECT_EQ(s->Items[1].sname, "untouched");
    EXPECT_EQ(s->Items[1].RLs, TScheduleRLs({5, 3, 5}));

    // With an empty list, the update removes every list row of this schedule. The rows of the
    // other schedule stay.
    r.RLs.clear();
    s->UpdateSchedule(r);
    EXPECT_TRUE(s->LoadScheduleRLs(id).isEmpty());
    EXPECT_EQ(s->LoadScheduleRLs(other), TScheduleRLs({5, 3, 5}));
}

TEST(Schedule, UpdateOfAScheduleThatIsGoneRaisesAndWritesNothing)
{
    TempDatabase tmp;
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    const int32_t kept = s->AddSchedule(Sample("kept"));
    const int32_t gone = s->AddSchedule(Sample("gone"));
    // The deleted id is then used in an update. The update must raise NoScheduleText for that id
    // and must not store its RLs {4, 5}.
    s->DeleteSchedule(gone);
    TScheduleRecord r = Sample("ghost");
    r.sid = uint16_t(gone);
    r.RLs = {4, 5};
    EXPECT_EQ(ErrorText([&] { s->UpdateSchedule(r); }), NoScheduleText.arg(gone));
    EXPECT_TRUE(s->LoadScheduleRLs(gone).isEmpty());
    s->LoadSchedules();
    ASSERT_EQ(s->Items.size(), 1);
    EXPECT_EQ(s->Items[0].sid, kept);
    EXPECT_EQ(s->Items[0].sname, "kept");
}

TEST(Schedule, DeleteRemovesTheScheduleAndItsListsOnly)
{
    TempDatabase tmp;
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    const int32_t a = s->AddSchedule(Sample("a"));
    const int32_t b = s->AddSchedule(Sample("b"));
    {
        // A fresh object: nothing loaded, nothing to drop from its list.
        auto fresh = TSchedule::CreateForFile(tmp.file(), DbPassword);
        // An object that never loaded still deletes the rows in the database and returns true.
        EXPECT_TRUE(fresh->DeleteSchedule(a));
        EXPECT_TRUE(fresh->Items.isEmpty());
    }
    // Of two schedules with three RLs each, one schedule row and its three list rows are gone.
    // Both settings rows remain.
    EXPECT_EQ(Count(*s, "select count(*) from schedule"), 1);
    EXPECT_EQ(Count(*s, "select count(*) from ScheduleRL"), 3);
    EXPECT_EQ(Count(*s, "select count(*) from ssconfig"), 2) << "settings rows stay behind";

    s->LoadSchedules();
    TScheduleRecord copy = s->Items[0];
    copy.sname = "copy";
    s->Items.prepend(copy);  // the first of equal ids goes
    // Items is now [copy with sid b, b]. Only the first record with that id is dropped, so the one
    // still named "b" stays.
    s->DeleteSchedule(b);
    ASSERT_EQ(s->Items.size(), 1);
    EXPECT_EQ(s->Items[0].sid, b);
    EXPECT_EQ(s->Items[0].sname, "b");
    EXPECT_EQ(Count(*s, "select count(*) from vSchedule"), 0);
    // A new schedule gets a new id and none of the rows left behind.
    const int32_t c = s->AddSchedule(Sample("c"));
    // c is greater than b even though b's row is gone, so a deleted id is not handed out again.
    EXPECT_GT(c, b);
}

TEST(Schedule, TakeListHandsOutRecordsThatOutliveTheObject)
{
    TempDatabase tmp;
    QVector<TScheduleRecord> taken;
    {
        auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
        s->AddSchedule(Sample("one"));
        s->AddSchedule(Sample("two"));
        s->LoadSchedules();
        EXPECT_FALSE(s->ListGivenAway);
        // TakeList returns the loaded records and sets ListGivenAway, while Items keeps its two
        // entries.
        taken = s->TakeList();
        EXPECT_TRUE(s->ListGivenAway);
        EXPECT_EQ(s->Items.size(), 2);
    }
    // This runs after s is destroyed. The QVector holds the records by value, so they are still
    // readable.
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(taken[0].sname, "one");
    EXPECT_EQ(taken[1].RLs, TScheduleRLs({5, 3, 5}));
}

TEST(Schedule, FieldsKeepTheirWidths)
{
    TempDatabase tmp;
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    const int32_t id = s->AddSchedule(Sample());
    s->ExecUpdate("update ssconfig set ssinterval = 70000");  // 70000 = 65536 + 4464
    // 70000 loaded as 70000 - 65536 = 4464, so saverinterval is 16 bits wide. Likewise, 258 = 256
    // + 2 loads as 2, so style is 8 bits wide.
    s->ExecUpdate("update spconfig set style = 258");
    // List entry 65537 does not fit in 16 bits, yet it loads whole, after the three entries of
    // Sample.
    s->ExecInsert("insert into ScheduleRL(sid, rlsid, orderid) values(?, 65537, 3)", {id});
    s->LoadSchedules();
    ASSERT_EQ(s->Items.size(), 1);
    EXPECT_EQ(s->Items[0].saverinterval, 4464);
    EXPECT_EQ(s->Items[0].Picture.style, 2);
    EXPECT_EQ(s->Items[0].RLs, TScheduleRLs({5, 3, 5, 65537}));  // 32 bits here
}

TEST(Schedule, NegativeNewIdRaisesAndWritesNothing)
{
    // A schedule table that hands out negative ids.
    TempDatabase tmp(
        "DROP VIEW vSchedule; DROP TABLE schedule;"
        "CREATE TABLE schedule (sid INTEGER PRIMARY KEY, sname, sdesc, randomtype, plantype, planid, cbegin, cend);"
        "CREATE TRIGGER negative AFTER INSERT ON schedule BEGIN UPDATE schedule SET sid = -5 WHERE sid = NEW.sid; "
        "END;");
    // The trigger rewrites each new sid to -5, so AddSchedule sees a negative id. It must raise
    // and leave behind neither the schedule row nor a settings row.
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    EXPECT_EQ(ErrorText([&] { s->AddSchedule(Sample()); }), "Add schedule error!");
    EXPECT_EQ(Count(*s, "select count(*) from schedule"), 0);
    EXPECT_EQ(Count(*s, "select count(*) from ssconfig"), 0);
}

TEST(Schedule, AFailureHalfWayLeavesThePreviousState)
{
    // boom aborts any insert of list entry 666 and boom2 aborts any delete of list entry 13. Each
    // call below therefore fails while writing or deleting list rows, after it has done other work
    // in the same call.
    const QString trigger =
        "CREATE TRIGGER boom BEFORE INSERT ON ScheduleRL WHEN NEW.rlsid = 666 "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"
        "CREATE TRIGGER boom2 BEFORE DELETE ON ScheduleRL WHEN OLD.rlsid = 13 "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;";
    TempDatabase tmp(trigger);
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    const int32_t id = s->AddSchedule(Sample("before"));
    // guarded holds only entry 13, so deleting it trips boom2.
    const int32_t guarded = [&] {
        TScheduleRecord g = Sample("guarded");
        g.RLs = {13};
        return s->AddSchedule(g);
    }();
    s->LoadSchedules();
    const std::string before = Describe(s->Items[0]);

    TScheduleRecord changed = s->Items[0];
    changed.sname = "after";
    changed.saverinterval = 1;
    // Entry 1 comes before 666, so the update has already written it when the abort comes.
    changed.RLs = {1, 666};
    EXPECT_EQ(ErrorText([&] { s->UpdateSchedule(changed); }), "injected failure");
    TScheduleRecord added = Sample("added");
    added.RLs = {666};
    EXPECT_EQ(ErrorText([&] { s->AddSchedule(added); }), "injected failure");
    EXPECT_EQ(ErrorText([&] { s->DeleteSchedule(guarded); }), "injected failure");
    EXPECT_EQ(s->Items.size(), 2) << "a failed delete keeps the record";

    // A fresh object reads the file, so it sees what was committed, not what s keeps in memory.
    auto check = TSchedule::CreateForFile(tmp.file(), DbPassword);
    check->LoadSchedules();
    ASSERT_EQ(check->Items.size(), 2);
    EXPECT_EQ(Describe(check->Items[0]), before);
    EXPECT_EQ(check->Items[0].sid, id);
    EXPECT_EQ(check->Items[1].sid, guarded);
    EXPECT_EQ(Count(*check, "select count(*) from ssconfig"), 2);
}

// ---------------------------------------------------------------------------------------

namespace {

// One millisecond as a fraction of a day, the unit of TDateTime.
constexpr double kMs = 1.0 / 86400000;

// The name is s<sid> and the RLs are {sid, sid + 1000}, so a test can check that the whole record
// came back, not just its id.
TScheduleRecord Plan(uint16_t sid, uint8_t plantype, uint8_t planid, TDateTime b = 0, TDateTime e = 0)
{
    TScheduleRecord r;
    r.sid = sid;
    r.sname = QString("s%1").arg(sid);
    r.plantype = plantype;
    r.planid = planid;
    r.cbegin = b;
    r.cend = e;
    r.RLs = {sid, sid + 1000};
    return r;
}

// As the rows below use them: plantype 0 with planid 0 is daily, plantype 0 with planid 1 to 7 is
// a weekday, and plantype 1 is a period from cbegin to cend.
TScheduleRecord Daily(uint16_t sid)
{
    return Plan(sid, 0, 0);
}
TScheduleRecord Weekday(uint16_t sid, uint8_t day)
{
    return Plan(sid, 0, day);
}
TScheduleRecord Period(uint16_t sid, TDateTime b, TDateTime e)
{
    return Plan(sid, 1, 0, b, e);
}

}  // namespace

TEST(FindActiveSchedule, PeriodThenWeekdayThenDaily)
{
    const TDateTime kAt = EncodeDateTime(2024, 5, 15, 12, 0, 0);  // a Wednesday (weekday 4)
    struct Row {
        const char* name;
        QVector<TScheduleRecord> items;
        uint16_t want;
    } rows[] = {
        {"no schedules", {}, 0},
        {"daily", {Daily(1)}, 1},
        {"last of two daily plans", {Daily(1), Daily(2)}, 2},
        {"weekday beats daily", {Weekday(1, 4), Daily(2)}, 1},
        {"last of two weekday plans", {Weekday(1, 4), Daily(2), Weekday(3, 4), Weekday(4, 5)}, 3},
        {"another weekday never applies", {Weekday(1, 1), Weekday(2, 7)}, 0},
        {"planid 8", {Plan(1, 0, 8), Daily(2)}, 2},
        {"planid 8 alone", {Plan(1, 0, 8)}, 0},
        {"plantype 2", {Plan(1, 2, 0, kAt - 1, kAt + 1)}, 0},
        {"period beats weekday and daily", {Weekday(1, 4), Daily(2), Period(3, kAt - 1, kAt + 1)}, 3},
        {"first of two periods", {Period(1, kAt - 2, kAt + 2), Period(2, kAt - 1, kAt + 1)}, 1},
        {"reversed period", {Daily(1), Period(2, kAt + 1, kAt - 1)}, 1},
        {"at the start", {Daily(1), Period(2, kAt, kAt + 1)}, 1},
        {"within a millisecond after the start", {Daily(1), Period(2, kAt - 0.6 * kMs, kAt + 1)}, 1},
        {"two milliseconds after the start", {Daily(1), Period(2, kAt - 2 * kMs, kAt + 1)}, 2},
        {"at the end", {Daily(1), Period(2, kAt - 1, kAt)}, 1},
        {"within a millisecond before the end", {Daily(1), Period(2, kAt - 1, kAt + 0.6 * kMs)}, 1},
        {"two milliseconds before the end", {Daily(1), Period(2, kAt - 1, kAt + 2 * kMs)}, 2},
    };
    TempDatabase tmp;
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    // The rows trace this order. The first period that contains kAt wins. Otherwise the last
    // weekday plan for kAt's day wins, then the last daily plan, and failing all of those an empty
    // record is returned. planid 8, plantype 2 and a reversed period never match. Bounds are
    // exclusive and compared to the millisecond: a start or end within 0.6 ms of kAt counts as
    // being at kAt, while 2 ms inside it matches.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        s->Items = r.items;
        const TScheduleRecord found = s->FindActiveSchedule(kAt);
        EXPECT_EQ(found.sid, r.want);
        if (r.want == 0) {
            // With no match, the result equals a default-constructed record in every field.
            EXPECT_EQ(Describe(found), Describe(TScheduleRecord()));
        } else {
            EXPECT_EQ(found.sname, QString("s%1").arg(r.want));
            EXPECT_EQ(found.RLs, TScheduleRLs({r.want, r.want + 1000}));
        }
    }
}

TEST(FindActiveSchedule, WeekdaysCountFromSunday)
{
    TempDatabase tmp;
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    // Each sid equals its weekday, so the returned sid names the day that matched.
    for (uint8_t day = 1; day <= 7; ++day) s->Items.append(Weekday(day, day));
    // 12 May 2024 was a Sunday.
    for (int offset = 0; offset < 7; ++offset)
        EXPECT_EQ(s->FindActiveSchedule(EncodeDateTime(2024, 5, 12 + offset, 23, 59, 59)).sid, offset + 1);
}

TEST(Schedule, AfterTheLastScheduleNumberAddingSaysSo)
{
    TempDatabase tmp;
    auto s = TSchedule::CreateForFile(tmp.file(), DbPassword);
    s->AddSchedule(Sample());
    // With the autoincrement counter of schedule at 65535, the next id would not fit in 16 bits.
    // AddSchedule refuses with this message and writes no row.
    s->ExecUpdate("update sqlite_sequence set seq = 65535 where name = 'schedule'");
    EXPECT_EQ(kvtest::ErrorText([&] { s->AddSchedule(Sample("Other")); }),
              "No more schedules can be added: every schedule number has been used.");
    EXPECT_EQ(Count(*s, "select count(*) from schedule"), 1);
}
