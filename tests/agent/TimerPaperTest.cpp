/*
 * Checks the wallpaper timer's decision function against a table of cases, and checks the interval
 * sum. For each case, DecidePaperTick takes a timing type, an interval in seconds, the time of the
 * last change and the current time. It returns Change, whether to switch the wallpaper now, and
 * Keep, false where a row says the timer stops. PaperIntervalSeconds adds up a wallpaper's hour,
 * minute and second fields.
 */
#include "agent/TimerPaper.h"

#include <gtest/gtest.h>

namespace {

// TDateTime counts days, so one second is 1/86400 of a day, and the rows add multiples of it to a
// time.
constexpr TDateTime kSecond = 1.0 / 86400;

}  // namespace

TEST(DecidePaperTick, Table)
{
    // Noon on a mid-year day, so adding up to half a day stays on the same date.
    const TDateTime t = EncodeDateTime(2005, 6, 15, 12, 0, 0);
    const TDateTime jan31 = EncodeDateTime(2005, 1, 31, 23, 0, 0);
    // One second before the year's end, and one second after it: the boundary rows span two
    // seconds.
    const TDateTime dec31 = EncodeDateTime(2004, 12, 31, 23, 59, 59);
    const TDateTime jan1 = EncodeDateTime(2005, 1, 1, 0, 0, 1);
    // One case per row: its label, the inputs to DecidePaperTick, and the expected pair.
    struct Row {
        const char* what;
        int32_t type;
        int64_t interval;
        TDateTime since, now;
        TPaperTick want;
    } rows[] = {
        {"by time, zero interval stops the timer", piByTime, 0, t, t + 10 * kSecond, {false, false}},
        {"by time, negative interval stops the timer", piByTime, -60, t, t, {false, false}},
        {"by time, same second", piByTime, 10, t, t + 0.4 * kSecond, {true, true}},
        {"by time, 10 s after", piByTime, 10, t, t + 10 * kSecond, {true, true}},
        {"by time, 15 s after", piByTime, 10, t, t + 15 * kSecond, {false, true}},
        {"by time, 30 s after", piByTime, 10, t, t + 30 * kSecond, {true, true}},
        {"by time, milliseconds dropped", piByTime, 10, t, t + 20.9 * kSecond, {true, true}},
        {"by time, 9 s after", piByTime, 10, t, t + 9.99 * kSecond, {false, true}},
        {"by time, negative difference", piByTime, 10, t, t - 10 * kSecond, {false, true}},
        {"by time, a day and 30 s counts 30 s", piByTime, 30, t, t + 1 + 30 * kSecond, {true, true}},
        {"by time, 24 h after exactly a day", piByTime, 86400, t, t + 1, {true, true}},
        {"by time, 24 h after half a day", piByTime, 86400, t, t + 0.5, {false, true}},
        {"by time, 24 h after a day and a second", piByTime, 86400, t, t + 1 + kSecond, {false, true}},
        {"every start", piEveryStart, 0, t, t, {true, false}},
        {"every day, same day later", piEveryDay, 0, t, t + 0.4, {false, true}},
        {"every day, after midnight",
         piEveryDay,
         0,
         EncodeDateTime(2005, 6, 15, 23, 59, 59),
         EncodeDateTime(2005, 6, 16, 0, 0, 0),
         {true, true}},
        {"every day, clock set back", piEveryDay, 0, t, t - 2, {false, true}},
        {"every day, year boundary", piEveryDay, 0, dec31, jan1, {true, true}},
        {"every week, 3 days", piEveryWeek, 0, t, t + 3, {false, true}},
        {"every week, the sixth day, late", piEveryWeek, 0, t, t + 6 + 11.0 / 24, {false, true}},
        {"every week, the seventh day", piEveryWeek, 0, t, t + 6.5, {true, true}},
        {"every week, year boundary", piEveryWeek, 0, dec31, jan1, {false, true}},
        {"every week, month end", piEveryWeek, 0, jan31, EncodeDateTime(2005, 2, 1), {false, true}},
        {"every week, a week over the year's end",
         piEveryWeek,
         0,
         EncodeDateTime(2004, 12, 28, 23),
         jan1 + 3,
         {true, true}},
        {"every week, over a leap day",
         piEveryWeek,
         0,
         EncodeDateTime(2008, 2, 25, 9),
         EncodeDateTime(2008, 3, 2),
         {false, true}},
        {"every week, a week over a leap day",
         piEveryWeek,
         0,
         EncodeDateTime(2008, 2, 25, 9),
         EncodeDateTime(2008, 3, 3),
         {true, true}},
        {"every week, clock set back", piEveryWeek, 0, t, t - 14, {false, true}},
        {"every month, 31 January to 1 February",
         piEveryMonth,
         0,
         jan31,
         EncodeDateTime(2005, 2, 1, 0, 0, 0),
         {true, true}},
        {"every month, same month",
         piEveryMonth,
         0,
         EncodeDateTime(2005, 3, 1),
         EncodeDateTime(2005, 3, 31),
         {false, true}},
        {"every month, same month a year later",
         piEveryMonth,
         0,
         EncodeDateTime(2004, 3, 10),
         EncodeDateTime(2005, 3, 20),
         {false, true}},
        {"every month, next April",
         piEveryMonth,
         0,
         EncodeDateTime(2004, 3, 10),
         EncodeDateTime(2005, 4, 1),
         {true, true}},
        {"every month, year boundary", piEveryMonth, 0, dec31, jan1, {true, true}},
        {"every month, clock set back a month",
         piEveryMonth,
         0,
         EncodeDateTime(2005, 3, 10),
         EncodeDateTime(2005, 2, 10),
         {true, true}},
        {"unknown type", 5, 10, t, t + 10 * kSecond, {false, true}},
        {"negative type", -1, 10, t, t, {false, true}},
    };
    // By the rows, a by-time tick changes only when the whole seconds passed, fractions dropped,
    // are a multiple of the interval: 15 s against 10 gives false, 20.9 s counts as 20 and gives
    // true, 9.99 s counts as 9 and gives false. A zero or negative interval gives false for both.
    // Every day and every week change on a forward change of calendar date of at least 1 or 7
    // days: noon plus 6.5 days reaches the seventh date, and 2008-02-25 to 03-03 spans the leap
    // day. Every month changes whenever the month number differs, even backwards, but not in the
    // same month a year later. Unknown types keep the timer without changing.
    for (const Row& r : rows) {
        const TPaperTick got = DecidePaperTick(r.type, r.interval, r.since, r.now);
        EXPECT_EQ(got.Change, r.want.Change) << r.what;
        EXPECT_EQ(got.Keep, r.want.Keep) << r.what;
    }
}

TEST(PaperIntervalSeconds, AddsHoursMinutesAndSeconds)
{
    TWallpaper w;
    w.IntervalHour = 2;
    w.IntervalMinute = 3;
    w.IntervalSecond = 4;
    // 2 h 3 min 4 s gives 7384 seconds.
    EXPECT_EQ(PaperIntervalSeconds(w), 2 * 3600 + 3 * 60 + 4);
    w.IntervalHour = 0;
    w.IntervalMinute = -1;
    w.IntervalSecond = 30;
    // Negative fields are not clamped: −60 plus 30 gives −30.
    EXPECT_EQ(PaperIntervalSeconds(w), -30);
}
