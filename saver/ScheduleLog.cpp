/*
 * Keeps one row per schedule in ScheduleLog through the TDbHelper queries; GetLog inserts a
 * default row when none exists, so a later UpdateLog always finds a row to change.
 */
#include "saver/ScheduleLog.h"

void TScheduleLog::InsertLog(uint16_t sid)
{
    ExecInsert(QStringLiteral("Insert Into ScheduleLog(sid,LastRLId,LastFile) values(?,-1,'')"), {int(sid)});
}

TSLRecord TScheduleLog::GetLog(uint16_t sid)
{
    TSLRecord r;
    r.sid = sid;
    auto rs = OpenQuery(QStringLiteral("Select * from ScheduleLog where sid=?"), {int(sid)});
    // Eof and Bof together mean the query returned no rows.
    if (rs->Eof() && rs->Bof()) {
        rs->Close();
        InsertLog(sid);
        r.LastRLId = -1;
        return r;
    }
    r.LastRLId = int32_t(FieldAsInteger(*rs, "LastRlId"));
    r.LastFile = FieldAsString(*rs, "LastFile");
    rs->Close();
    return r;
}

void TScheduleLog::UpdateLog(const TSLRecord& r)
{
    ExecUpdate(QStringLiteral("Update ScheduleLog set LastRLId=?,LastFile=? where sid=?"),
               {r.LastRLId, r.LastFile, int(r.sid)});
}
