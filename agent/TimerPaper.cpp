/*
 * Turns the wallpaper options into a tick decision. The interval in seconds is added up from the
 * options, and DecidePaperTick chooses per interval type whether to change now and whether the
 * timer keeps running.
 */
#include "agent/TimerPaper.h"

#include "core/strLib.h"

int64_t PaperIntervalSeconds(const TWallpaper& w)
{
    // Widened to 64 bits before multiplying, so large hour counts cannot overflow.
    return int64_t(w.IntervalHour) * 3600 + int64_t(w.IntervalMinute) * 60 + int64_t(w.IntervalSecond);
}

TPaperTick DecidePaperTick(int32_t intervalType, int64_t intervalSeconds, TDateTime since, TDateTime now)
{
    TPaperTick tick;
    switch (intervalType) {
        case piByTime: {
            if (intervalSeconds <= 0) {
                tick.Keep = false;
                break;
            }
            const int64_t s = TimeDiff(duSecond, now, since);
            // Example: interval 90: s = 0 or 180 changes, s = 100 does not. Keep stays true.
            tick.Change = s == 0 || (s > 0 && s % intervalSeconds == 0);
            break;
        }
        case piEveryStart:
            tick.Change = true;
            tick.Keep = false;
            break;
        case piEveryDay:
            // Changes once DateDiff reports at least one day between the two times.
            tick.Change = DateDiff(duDay, now, since) >= 1;
            break;
        case piEveryWeek:
            // Seven calendar days on: the rounded week count would change after four days, and
            // after one at a month's or a year's end.
            tick.Change = DateTimeToQDateTime(since).date().daysTo(DateTimeToQDateTime(now).date()) >= 7;
            break;
        case piEveryMonth:
            // Example: since 31 January, now 1 February: the months differ, so it changes the next
            // day.
            tick.Change = DateTimeToQDateTime(now).date().month() != DateTimeToQDateTime(since).date().month();
            break;
        default:
            break;
    }
    return tick;
}
