#pragma once
// Text, date and random helpers.
#include "core/OleDateTime.h"

#include <QString>
#include <cstdint>

namespace strLib {

// Unit flags of DateDiff and TimeDiff.
enum DiffUnit : uint8_t {
    duSecond = 1,
    duMinute = 2,
    duHour = 4,
    duDay = 8,
    duWeek = 16,
    duMonth = 32,
    duYear = 64,
};

// The last n characters of s (all of s when n >= its length, empty when n <= 0).
QString RightChars(const QString& s, int n);
// s with every single quote doubled, for an SQL text literal.
QString SqlQuote(const QString& s);
// Difference of the dates of d1 and d2 in the first unit set (day, week, month, year),
// counted from the separate date components; negative when d1 is not later than d2.
int32_t DateDiff(uint8_t flags, TDateTime d1, TDateTime d2);
// Difference below one day of d1 and d2 in the first unit set (second, minute, hour).
int32_t TimeDiff(uint8_t flags, TDateTime d1, TDateTime d2);
// A number from 0 to n - 1 (0 when n is 0), drawn after re-seeding from the clock (its reading
// shifted by a generator of the program's own, so that draws a fixed time apart do not repeat
// in a short cycle).
uint32_t RandomInt(uint32_t n);
// What RandomInt would draw one millisecond after its last draw, without waiting for the clock:
// a caller that must draw again after an unwanted number gets the next different seed at once.
uint32_t RandomIntNextMs(uint32_t n);

// Tests may fix the milliseconds since midnight that RandomInt seeds from; the reading is then
// used as it is, unless shifted is true (as the real clock's is).
void SetRandomSeedSourceForTesting(uint32_t (*source)(), bool shifted = false);

}  // namespace strLib

using namespace strLib;
