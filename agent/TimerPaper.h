#pragma once
// The decision of one tick of the wallpaper timer: whether to change the wallpaper now and
// whether the timer runs on afterwards.
#include "core/DbController.h"
#include "core/OleDateTime.h"

#include <cstdint>

// Interval types of the wallpaper options.
enum TPaperInterval : int32_t {
    piByTime = 0,
    piEveryStart = 1,
    piEveryDay = 2,
    piEveryWeek = 3,
    piEveryMonth = 4,
};

struct TPaperTick {
    bool Change = false;  // change the wallpaper in this tick
    bool Keep = true;     // the timer runs on after the tick
    bool operator==(const TPaperTick& o) const { return Change == o.Change && Keep == o.Keep; }
};

// The interval by time in seconds (hours, minutes and seconds of the options added up).
int64_t PaperIntervalSeconds(const TWallpaper& w);

// The tick at `now` for the interval type and interval, counted from `since` (the previous
// change, or a later failed attempt):
// - by time: with an interval <= 0 no change and the timer stops; otherwise a change when the
//   whole seconds of the time-of-day part of now - since are 0 or a positive multiple of the
//   interval (a negative difference never changes);
// - every start: a change, then the timer stops;
// - every day / week: a change once DateDiff in days / weeks of now and since reaches 1;
// - every month: a change when the month number differs (the year is not compared);
// - any other type: no change.
TPaperTick DecidePaperTick(int32_t intervalType, int64_t intervalSeconds, TDateTime since, TDateTime now);
