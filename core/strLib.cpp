#include "core/strLib.h"

#include <QDateTime>
#include <cmath>
#include <cstdlib>
#include <random>

namespace strLib {
namespace {

uint32_t gRandSeed = 0;  // the program-wide generator state
uint32_t gSeedMs = 0;    // the clock reading of the last draw
constexpr uint32_t kMsPerDay = 86400000u;

uint32_t UtcMillisecondsSinceMidnight()
{
    return uint32_t(QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay());
}

uint32_t (*gSeedSource)() = &UtcMillisecondsSinceMidnight;
bool gShiftSeeds = true;

// A shift of the clock reading by a generator of the thread's own (seeded once from the
// system's entropy). Draws made a fixed time apart, as the show's precise timer makes them,
// would otherwise step the clock-seeded generator by a constant and go round a short cycle:
// two pictures of a hundred, one after the other all night.
uint32_t SeedShift()
{
    thread_local std::mt19937 shifts{std::random_device{}()};
    return uint32_t(shifts() % kMsPerDay);
}

}  // namespace

QString RightChars(const QString& s, int n)
{
    if (n <= 0)
        return {};
    if (n >= s.size())
        return s;
    return s.right(n);
}

QString SqlQuote(const QString& s)
{
    QString r = s;
    r.replace(QLatin1Char('\''), QLatin1String("''"));
    return r;
}

int32_t DateDiff(uint8_t flags, TDateTime d1, TDateTime d2)
{
    const bool positive = d1 > d2;
    const QDate a = DateTimeToQDateTime(d1).date();
    const QDate b = DateTimeToQDateTime(d2).date();
    const int dy = std::abs(a.year() - b.year());
    const int dm = std::abs(a.month() - b.month());
    const int dd = std::abs(a.day() - b.day());
    int32_t r;
    if (flags & duDay)
        r = dy * 365 + dm * 30 + dd;
    else if (flags & duWeek)
        r = int32_t(std::lround((dy * 365 + dm * 31 + dd) / 7.0));
    else if (flags & duMonth)
        r = dy * 12 + dm;
    else if (flags & duYear)
        r = a.year() - b.year();
    else
        r = -1;
    return positive ? r : -r;
}

int32_t TimeDiff(uint8_t flags, TDateTime d1, TDateTime d2)
{
    const bool positive = d1 >= d2;
    const double t = positive ? d1 - d2 : d2 - d1;
    // Whole milliseconds of the time of day of the difference.
    const qint64 ms = qint64(std::llround((t - std::floor(t)) * 86400000.0)) % 86400000;
    const int32_t h = int32_t(ms / 3600000);
    const int32_t m = int32_t(ms / 60000 % 60);
    const int32_t s = int32_t(ms / 1000 % 60);
    int32_t r;
    if (flags & duSecond)
        r = h * 3600 + m * 60 + s;
    else if (flags & duMinute)
        r = h * 60 + m;
    else if (flags & duHour)
        r = h;
    else
        return -1;
    return positive ? r : -r;
}

namespace {

// Re-seeds from a clock reading and steps the generator once.
uint32_t DrawAt(uint32_t ms, uint32_t n)
{
    gSeedMs = ms;
    gRandSeed = ms * 134775813u + 1u;
    return uint32_t((uint64_t(gRandSeed) * n) >> 32);
}

}  // namespace

uint32_t RandomInt(uint32_t n)
{
    const uint32_t ms = gSeedSource();
    return DrawAt(gShiftSeeds ? (ms + SeedShift()) % kMsPerDay : ms, n);
}

uint32_t RandomIntNextMs(uint32_t n)
{
    return DrawAt((gSeedMs + 1) % kMsPerDay, n);
}

void SetRandomSeedSourceForTesting(uint32_t (*source)(), bool shifted)
{
    gSeedSource = source ? source : &UtcMillisecondsSinceMidnight;
    gShiftSeeds = source ? shifted : true;
}

}  // namespace strLib
