/*
 * Keeps schedule records in Items and maps them to the schedule, ssconfig, sfconfig, spconfig,
 * smconfig and ScheduleRL tables: one row in each of the first five per sid, plus one ScheduleRL
 * row per list entry. LoadSchedules fills Items from the vSchedule view and reads each schedule's
 * list ids through a second query while the main recordset is still open. AddSchedule,
 * UpdateSchedule and DeleteSchedule each write the tables inside one TDbTransaction, and of these
 * three only DeleteSchedule also changes Items. FindActiveSchedule chooses among the loaded
 * records without touching the database, so it sees only what LoadSchedules appended.
 */
#include "core/Schedule.h"

#include "platform/KvError.h"

#include <cmath>

namespace {

// One millisecond as a fraction of a day, the unit of TDateTime: 1 / 86,400,000.
constexpr double kOneMillisecond = 1.0 / (24.0 * 60 * 60 * 1000);

// Date-times closer than one millisecond count as equal.
bool EarlierByAMillisecond(TDateTime a, TDateTime b)
{
    // a must also lie at least a millisecond before b. With a at noon (0.5) and b half a
    // millisecond later, a < b holds but the result is false.
    return a < b && !(std::fabs(b - a) < kOneMillisecond);
}

// 1 Sunday .. 7 Saturday.
int WeekdayOf(TDateTime at)
{
    // Qt numbers Monday 1 to Sunday 7, and the modulo turns Sunday into 0. So Sunday 7 gives 1,
    // Monday 1 gives 2 and Saturday 6 gives 7, matching planid.
    return DateTimeToQDateTime(at).date().dayOfWeek() % 7 + 1;
}

}  // namespace

TSchedule::TSchedule() : TDbHelper() {}

TSchedule::TSchedule(const QString& fileName, const QString& password, TDbAccess access)
    : TDbHelper(fileName, password, access)
{
}

std::unique_ptr<TSchedule> TSchedule::Create()
{
    return std::make_unique<TSchedule>();
}

std::unique_ptr<TSchedule> TSchedule::CreateForFile(const QString& fileName, const QString& password, TDbAccess access)
{
    return std::make_unique<TSchedule>(fileName, password, access);
}

QVector<TScheduleRecord> TSchedule::TakeList()
{
    ListGivenAway = true;
    return Items;
}

// The ids come in orderid order, which is the index that AddSchedule and UpdateSchedule write, so
// a record's list order survives a save and a reload.
TScheduleRLs TSchedule::LoadScheduleRLs(int32_t sid)
{
    // LoadSchedules walks the shared recordset meanwhile: LoadListIds reads with one of its own.
    return LoadListIds<TScheduleRLs>(QStringLiteral("Select * from ScheduleRL Where sid = ? order by orderid"), {sid});
}

void TSchedule::LoadSchedules()
{
    // Rows come in sid order; Items is not cleared first, so each call appends to what it already
    // holds.
    auto rs = OpenQuery(QStringLiteral("Select * from vSchedule order by sid"));
    while (!rs->Eof()) {
        TScheduleRecord r;
        // Database integers are cut to the record's narrow field types: sid keeps its low 16 bits,
        // and the type and id fields keep their low 8 bits.
        r.sid = uint16_t(FieldAsInteger(*rs, "sid"));
        r.randomtype = uint8_t(FieldAsInteger(*rs, "randomtype"));
        r.plantype = uint8_t(FieldAsInteger(*rs, "plantype"));
        r.planid = uint8_t(FieldAsInteger(*rs, "planid"));
        r.sname = FieldAsString(*rs, "sname");
        r.sdesc = FieldAsString(*rs, "sdesc");
        r.cbegin = FieldAsDateTime(*rs, "cbegin");
        r.cend = FieldAsDateTime(*rs, "cend");
        // The list ids are read with the full 32-bit sid from the row, not with the truncated
        // r.sid.
        r.RLs = LoadScheduleRLs(int32_t(FieldAsInteger(*rs, "sid")));
        r.saverrt = uint8_t(FieldAsInteger(*rs, "saverrt"));
        r.savermute = FieldAsBoolean(*rs, "savermute");
        r.saverinterval = uint16_t(FieldAsInteger(*rs, "saverinterval"));
        r.Flash.flashrt = uint8_t(FieldAsInteger(*rs, "flashrt"));
        r.Flash.flashsize = uint8_t(FieldAsInteger(*rs, "flashsize"));
        r.Flash.switch_ = uint8_t(FieldAsInteger(*rs, "switch"));
        r.Flash.flashinterval = uint16_t(FieldAsInteger(*rs, "flashinterval"));
        r.Flash.flashmute = FieldAsBoolean(*rs, "flashmute");
        r.Flash.flashbackground = FieldAsString(*rs, "flashbackground");
        r.Picture.picsize = uint8_t(FieldAsInteger(*rs, "picsize"));
        r.Picture.style = uint8_t(FieldAsInteger(*rs, "style"));
        r.Picture.picinterval = uint16_t(FieldAsInteger(*rs, "picinterval"));
        r.Picture.step = uint16_t(FieldAsInteger(*rs, "step"));
        r.Picture.picbackground = FieldAsString(*rs, "picbackground");
        r.playmusic = FieldAsBoolean(*rs, "playmusic");
        r.playtype = uint8_t(FieldAsInteger(*rs, "playtype"));
        r.loop = FieldAsBoolean(*rs, "loop");
        Items.append(std::move(r));
        rs->MoveNext();
    }
    rs->Close();
}

bool TSchedule::UpdateSchedule(const TScheduleRecord& r)
{
    // Every statement below runs in this transaction, and Commit is the last step, so a thrown
    // KvError or a failing statement leaves before Commit is reached.
    TDbTransaction t(*this);
    // An update of a schedule that is gone would change no row and look like a success.
    auto rs = OpenQuery(QStringLiteral("Select count(*) as n from schedule where sid=?"), {r.sid});
    const bool exists = FieldAsInteger(*rs, "n") > 0;
    rs->Close();
    // The error text carries the sid, e.g. "The schedule 7 does not exist any more."
    if (!exists)
        throw KvError(NoScheduleText.arg(r.sid));
    // The name, plan and period go to schedule; the screen-saver, Flash, picture and music
    // settings each go to their own table, all matched by sid.
    ExecUpdate(QStringLiteral("Update schedule set sname=?,sdesc=?,randomtype=?,plantype=?,planid=?,cbegin=?,"
                              "cend=? Where sid=?"),
               {r.sname, r.sdesc, r.randomtype, r.plantype, r.planid, r.cbegin, r.cend, r.sid});
    ExecUpdate(QStringLiteral("Update ssconfig set randomtype=?,ssinterval=?,ssmute=? Where sid=?"),
               {r.saverrt, r.saverinterval, r.savermute, r.sid});
    ExecUpdate(QStringLiteral("Update sfconfig set randomtype=?,sfsize=?,switch=?,sfinterval=?,sfmute=?,"
                              "background=? where sid=?"),
               {r.Flash.flashrt, r.Flash.flashsize, r.Flash.switch_, r.Flash.flashinterval, r.Flash.flashmute,
                r.Flash.flashbackground, r.sid});
    ExecUpdate(
        QStringLiteral("Update spconfig set spsize=?,style=?,spinterval=?,step=?,background=? where sid=?"),
        {r.Picture.picsize, r.Picture.style, r.Picture.picinterval, r.Picture.step, r.Picture.picbackground, r.sid});
    ExecUpdate(QStringLiteral("Update smconfig set enable=?,playtype=?,loop=? where sid=?"),
               {r.playmusic, r.playtype, r.loop, r.sid});
    // The list references are replaced wholesale: all old rows go, then each id is inserted with
    // its index as orderid. RLs {12, 5} gives the rows (sid, 12, 0) and (sid, 5, 1).
    ExecDelete(QStringLiteral("Delete from ScheduleRL where sid=?"), {r.sid});
    for (int i = 0; i < r.RLs.size(); ++i)
        ExecInsert(QStringLiteral("insert into scheduleRL(sid, rlsid, orderid) values(?,?,?)"), {r.sid, r.RLs[i], i});
    t.Commit();
    return true;
}

int32_t TSchedule::AddSchedule(const TScheduleRecord& r)
{
    // The free-id check, the insert and the read-back of the new id all run in this one
    // transaction.
    TDbTransaction t(*this);
    RequireFreeId(QStringLiteral("schedule"),
                  QStringLiteral("No more schedules can be added: every schedule number has been used."));
    // sid is left to the database; r.sid is not used anywhere in this method.
    ExecInsert(QStringLiteral("insert into schedule(sname, sdesc, randomtype, plantype, planid, cbegin, cend) "
                              "values(?,?,?,?,?,?,?)"),
               {r.sname, r.sdesc, r.randomtype, r.plantype, r.planid, r.cbegin, r.cend});
    // The transaction holds the write lock, so the highest id is ours.
    auto rs = OpenQuery(QStringLiteral("Select sid from schedule order by sid desc limit 1"));
    const int32_t n = int32_t(FieldAsInteger(*rs, "sid"));
    rs->Close();
    if (n < 0)
        throw KvError(QStringLiteral("Add schedule error!"));
    // The four settings rows and the list rows are keyed by the id just read, n, not by r.sid.
    ExecInsert(QStringLiteral("insert into ssconfig(randomtype, ssinterval, ssmute, sid) values(?,?,?,?)"),
               {r.saverrt, r.saverinterval, r.savermute, n});
    ExecInsert(QStringLiteral("insert into sfconfig(randomtype,sfsize,switch,sfinterval,sfmute,background,sid) "
                              "values(?,?,?,?,?,?,?)"),
               {r.Flash.flashrt, r.Flash.flashsize, r.Flash.switch_, r.Flash.flashinterval, r.Flash.flashmute,
                r.Flash.flashbackground, n});
    ExecInsert(QStringLiteral("insert into spconfig(spsize,style,spinterval,step,background,sid) "
                              "values(?,?,?,?,?,?)"),
               {r.Picture.picsize, r.Picture.style, r.Picture.picinterval, r.Picture.step, r.Picture.picbackground, n});
    ExecInsert(QStringLiteral("insert into smconfig(enable, playtype,loop,sid) values(?,?,?,?)"),
               {r.playmusic, r.playtype, r.loop, n});
    for (int i = 0; i < r.RLs.size(); ++i)
        ExecInsert(QStringLiteral("insert into scheduleRL(sid, rlsid, orderid) values(?,?,?)"), {n, r.RLs[i], i});
    t.Commit();
    return n;
}

bool TSchedule::DeleteSchedule(int32_t sid)
{
    // The settings rows and the log row stay: ids are never reused, so they are never read again.
    TDbTransaction t(*this);
    // Both deletes run even when no row matches, so an unknown sid still returns true.
    ExecDelete(QStringLiteral("delete from schedule where sid=?"), {sid});
    ExecDelete(QStringLiteral("delete from scheduleRL where sid=?"), {sid});
    t.Commit();
    // Items changes only after Commit, and only the first record with that sid is removed.
    for (int i = 0; i < Items.size(); ++i) {
        if (int32_t(Items[i].sid) == sid) {
            Items.removeAt(i);
            break;
        }
    }
    return true;
}

TScheduleRecord TSchedule::FindActiveSchedule(TDateTime at) const
{
    // Each holds an index into Items, and stays -1 while nothing of its kind has matched.
    int period = -1, weekday = -1, daily = -1;
    const int today = WeekdayOf(at);
    for (int i = 0; i < Items.size(); ++i) {
        const TScheduleRecord& r = Items[i];
        // plantype 0 with planid 0 is the daily plan; a later daily plan overwrites an earlier
        // index, so the last one in Items wins.
        if (r.plantype == 0 && r.planid == 0) {
            daily = i;
        } else if (r.plantype == 0) {
            if (r.planid == today)
                weekday = i;
        } else if (r.plantype == 1) {
            // Both bounds are exclusive by at least a millisecond, and the first period that holds
            // the moment ends the loop.
            if (EarlierByAMillisecond(r.cbegin, at) && EarlierByAMillisecond(at, r.cend)) {
                period = i;
                break;
            }
        }
    }
    // Priority is period, then weekday, then daily. Take a Monday with a daily plan at index 0, a
    // Monday plan at 2 and a period holding the moment at 3: the loop breaks at 3 with period 3,
    // weekday 2, daily 0, and Items[3] is returned.
    for (int found : {period, weekday, daily})
        if (found >= 0)
            return Items[found];
    // A default record: sid 0, every other field zero or empty.
    return TScheduleRecord();
}
