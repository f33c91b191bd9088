#pragma once
// Schedules: when the screen saver shows something (the plan) and how (random lists, run
// settings of screen savers, Flash movies and pictures, music).
#include "core/DbHelper.h"
#include "core/OleDateTime.h"

#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

// The schedule's random list ids in list order (32-bit; only the low 16 bits name a list).
using TScheduleRLs = QVector<int32_t>;

struct TScheduleFlash {
    uint8_t flashrt = 0;    // run type, as saverrt
    uint8_t flashsize = 0;  // 0 original size, 1 full screen
    uint8_t switch_ = 0;    // 0 when the movie finishes, 1 every flashinterval seconds
    uint16_t flashinterval = 0;
    bool flashmute = false;
    QString flashbackground;  // colour text
};

struct TSchedulePicture {
    uint8_t picsize = 0;  // 0 original, 1 full screen, 2 fit, 3 smart size
    uint8_t style = 0;    // 0 random, n the transition style n-1
    uint16_t picinterval = 0;
    uint16_t step = 0;      // milliseconds between transition frames
    QString picbackground;  // colour text
};

// The error of an update of a schedule that is not in the database (%1: its id).
inline const QString NoScheduleText = QStringLiteral("The schedule %1 does not exist any more.");

struct TScheduleRecord {
    uint16_t sid = 0;
    QString sname;
    QString sdesc;
    uint8_t randomtype = 0;  // 0 lists in turn, 1 a list at random
    uint8_t plantype = 0;    // 0 built-in plan, 1 dated period
    uint8_t planid = 0;      // 0 every day, 1..7 Sunday..Saturday
    TDateTime cbegin = 0;
    TDateTime cend = 0;
    uint8_t saverrt = 0;  // 0 random all, 1 random one, 2 all in order, 3 one in order
    bool savermute = false;
    uint16_t saverinterval = 0;
    TScheduleFlash Flash;
    TSchedulePicture Picture;
    bool playmusic = false;
    uint8_t playtype = 0;  // 0 at random, 1 in order
    bool loop = false;
    TScheduleRLs RLs;
};

// Loads, adds, updates and deletes schedules. Every operation that runs several statements
// runs them as one transaction.
class TSchedule : public TDbHelper {
public:
    // The default database (as TDbHelper()).
    TSchedule();
    TSchedule(const QString& fileName, const QString& password, TDbAccess access = TDbAccess::ReadWrite);
    static std::unique_ptr<TSchedule> Create();
    static std::unique_ptr<TSchedule> CreateForFile(const QString& fileName, const QString& password,
                                                    TDbAccess access = TDbAccess::ReadWrite);

    // The schedules loaded by this object, in load order.
    QVector<TScheduleRecord> Items;
    // Set once the records were handed out by TakeList.
    bool ListGivenAway = false;

    // Hands the loaded records to the caller; Items keeps its own.
    QVector<TScheduleRecord> TakeList();
    TScheduleRLs LoadScheduleRLs(int32_t sid);
    // Appends one record per schedule, in the order of their ids.
    void LoadSchedules();
    // Rewrites the schedule with the record's sid; raises NoScheduleText when there is none.
    bool UpdateSchedule(const TScheduleRecord& r);
    // Stores a new schedule (its sid is ignored) and returns the new id.
    int32_t AddSchedule(const TScheduleRecord& r);
    // Deletes the schedule and its list references, and its record from Items.
    bool DeleteSchedule(int32_t sid);
    // The schedule in force at the moment: the first dated period holding it, else the last
    // plan of its weekday, else the last daily plan; sid 0 when none applies.
    TScheduleRecord FindActiveSchedule(TDateTime at) const;
};
