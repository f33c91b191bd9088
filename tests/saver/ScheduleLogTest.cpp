/*
 * Checks TScheduleLog, which keeps one row per schedule id in the ScheduleLog table of a temporary
 * database. GetLog returns the row for an id, first adding one with LastRLId -1 and an empty
 * LastFile when none exists. UpdateLog rewrites only the row of the record's sid and never adds
 * one.
 */
#include "core/DbTestFixture.h"
#include "saver/ScheduleLog.h"

#include <gtest/gtest.h>

using kvtest::TempDatabase;

TEST(ScheduleLog, FirstReadAddsTheRowOfANeverShownSchedule)
{
    TempDatabase db;
    {
        TScheduleLog log(db.file(), DbPassword);
        const TSLRecord r = log.GetLog(7);
        EXPECT_EQ(r.sid, 7);
        EXPECT_EQ(r.LastRLId, -1);
        EXPECT_EQ(r.LastFile, "");
    }
    // A second log object on the same file sees the row, so GetLog stored it and did not only
    // return it.
    TScheduleLog log(db.file(), DbPassword);
    auto rs = log.OpenQuery("select sid, LastRLId, LastFile from ScheduleLog");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(VarAsInteger(rs->Fields("sid").Value()), 7);
    EXPECT_EQ(VarAsInteger(rs->Fields("LastRLId").Value()), -1);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof()) << "one row per schedule";
}

TEST(ScheduleLog, UpdateChangesOnlyItsScheduleAndKeepsQuotes)
{
    TempDatabase db;
    TScheduleLog log(db.file(), DbPassword);
    log.GetLog(1);
    log.GetLog(65535);
    // The name mixes both quote kinds with SQL-like text; it must come back unchanged, with the
    // table and the other row intact.
    log.UpdateLog({65535, 2, "/pics/it's a \"test\"'; drop table ScheduleLog; --.jpg"});

    const TSLRecord other = log.GetLog(1);
    EXPECT_EQ(other.LastRLId, -1);
    EXPECT_EQ(other.LastFile, "");
    const TSLRecord mine = log.GetLog(65535);
    EXPECT_EQ(mine.sid, 65535);
    EXPECT_EQ(mine.LastRLId, 2);
    EXPECT_EQ(mine.LastFile, "/pics/it's a \"test\"'; drop table ScheduleLog; --.jpg");
}

TEST(ScheduleLog, UpdateOfAScheduleWithoutARowAddsNothing)
{
    TempDatabase db;
    TScheduleLog log(db.file(), DbPassword);
    // Schedule 0 was never read, so it has no row, and the update adds none.
    log.UpdateLog({0, 0, ""});
    auto rs = log.OpenQuery("select count(*) as n from ScheduleLog");
    EXPECT_EQ(VarAsInteger(rs->Fields("n").Value()), 0);
}
