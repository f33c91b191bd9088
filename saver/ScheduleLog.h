#pragma once
// The schedule log: one row per schedule in table "ScheduleLog" with the position of the
// random list that the schedule showed last and the file shown last, so that the next show
// continues the schedule's rotation.
#include "core/DbHelper.h"

#include <QString>
#include <cstdint>

struct TSLRecord {
    uint16_t sid = 0;
    // Position (from 0) within the schedule's random list ids of the list shown last; -1 when
    // the schedule was never shown. Not a random list id.
    int32_t LastRLId = 0;
    QString LastFile;
};

class TScheduleLog : public TDbHelper {
public:
    using TDbHelper::TDbHelper;

    // Adds the row of a schedule never shown.
    void InsertLog(uint16_t sid);
    // The schedule's row; a schedule without one gets a new row and the result (sid, -1, "").
    TSLRecord GetLog(uint16_t sid);
    // Writes position and file into the row of the record's schedule.
    void UpdateLog(const TSLRecord& r);
};
