/*
 * Table tests for the string, date and random helpers. RightChars, SqlQuote, DateDiff and TimeDiff
 * are each checked against a table of inputs and expected results. The RandomInt tests replace the
 * millisecond seed source through SetRandomSeedSourceForTesting and set it back to nullptr before
 * they end, so later tests draw from the real clock again. The OLE date tests check
 * EncodeDateTime's day numbering and round trips through QDateTime and through locale text. They
 * change the process-wide default QLocale and restore it afterwards.
 */
#include "core/strLib.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QSet>

TEST(RightChars, Table)
{
    struct Row {
        QString s;
        int n;
        QString want;
    } rows[] = {
        {"abc", 5, "abc"}, {"abc", 3, "abc"}, {"abc", 2, "bc"},     {"abc", 0, ""},
        {"abc", -2, ""},   {"", 4, ""},       {"C:\\x\\", 1, "\\"},
    };
    // Per the rows, a count at or beyond the length gives the whole string, and a zero or negative
    // count gives an empty one.
    for (const Row& r : rows) EXPECT_EQ(RightChars(r.s, r.n), r.want) << r.s.toStdString() << " " << r.n;
}

TEST(SqlQuote, Table)
{
    struct Row {
        QString s, want;
    } rows[] = {
        {"plain", "plain"}, {"'", "''"}, {"''", "''''"}, {"it's Bob's", "it''s Bob''s"}, {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(SqlQuote(r.s), r.want) << r.s.toStdString();
}

TEST(DateDiff, Table)
{
    // These two dates are one calendar day apart, yet the table expects 57 for duDay, because the
    // result comes from the month and day fields rather than from the elapsed time.
    const TDateTime mar1 = EncodeDateTime(2005, 3, 1), feb28 = EncodeDateTime(2005, 2, 28);
    struct Row {
        uint8_t flags;
        TDateTime d1, d2;
        int32_t want;
    } rows[] = {
        {duDay, mar1, feb28, 57},  // a month counts 30 days, the days differ by 27
        {duDay, feb28, mar1, -57},
        {duDay, mar1, mar1, 0},
        {duDay, EncodeDateTime(2005, 3, 1, 23), EncodeDateTime(2005, 3, 1, 1), 0},
        {duWeek, EncodeDateTime(2005, 3, 4), EncodeDateTime(2005, 3, 1), 0},      // 3 days
        {duWeek, EncodeDateTime(2005, 3, 5), EncodeDateTime(2005, 3, 1), 1},      // 4 days
        {duWeek, EncodeDateTime(2005, 3, 11), EncodeDateTime(2005, 3, 1), 1},     // 10 days
        {duWeek, EncodeDateTime(2005, 3, 12), EncodeDateTime(2005, 3, 1), 2},     // 11 days
        {duMonth, EncodeDateTime(2006, 1, 31), EncodeDateTime(2005, 12, 1), 23},  // |y|*12 + |m|
        {duYear, EncodeDateTime(2005, 6, 1), EncodeDateTime(2004, 6, 1), 1},
        {duYear, EncodeDateTime(2004, 6, 1), EncodeDateTime(2005, 6, 1), 1},  // signed twice
        {duDay | duYear, mar1, feb28, 57},                                    // the first unit set wins
        {0, mar1, feb28, -1},
        {duSecond, mar1, feb28, -1},
        {0, feb28, mar1, 1},
    };
    // For weeks the rows expect rounding to the nearest week: 3/7 ≈ 0.43 gives 0, 4/7 ≈ 0.57 gives
    // 1, 10/7 ≈ 1.43 gives 1 and 11/7 ≈ 1.57 gives 2. With no date unit set, the result is only a
    // direction: -1 when d1 is later than d2 and 1 when it is earlier.
    for (const Row& r : rows)
        EXPECT_EQ(DateDiff(r.flags, r.d1, r.d2), r.want) << int(r.flags) << " " << r.d1 << " " << r.d2;
}

TEST(TimeDiff, Table)
{
    const TDateTime base = EncodeDateTime(2010, 5, 6, 10, 0, 0);
    // TDateTime counts days, so one second is 1/86400 of a unit.
    const double sec = 1.0 / 86400;
    struct Row {
        uint8_t flags;
        TDateTime d1, d2;
        int32_t want;
    } rows[] = {
        {duSecond, base + 1 + 30 * sec, base, 30},  // whole days are dropped
        {duSecond, base - 30 * sec, base, -30},
        {duSecond, base, base, 0},
        {duSecond, base + 3723 * sec, base, 3723},
        {duMinute, base + 3723 * sec, base, 62},
        {duHour, base + 3723 * sec, base, 1},
        {duSecond, base + 0.0004 * sec, base, 0},  // milliseconds ignored
        {0, base, base - 10 * sec, -1},
        {duDay, base - 10 * sec, base, -1},  // no sign for "no unit"
    };
    // The larger units truncate: 3723 s gives 62 minutes and 1 hour. Without a time unit the rows
    // expect -1 in either order.
    for (const Row& r : rows) EXPECT_EQ(TimeDiff(r.flags, r.d1, r.d2), r.want) << int(r.flags);
}

namespace {
// A fixed reading makes the seed, and so every draw, predictable.
uint32_t FixedMs()
{
    return 12345678;
}
}  // namespace

TEST(RandomInt, GeneratorStepAndRange)
{
    SetRandomSeedSourceForTesting(&FixedMs);
    // The seed is the millisecond reading times 134775813 plus 1, wrapping at 32 bits. The draw is
    // the high 32 bits of seed × n, which always falls in [0, n); for n = 1 or 0 that is 0.
    const uint32_t seed = 12345678u * 134775813u + 1u;
    EXPECT_EQ(RandomInt(1000), uint32_t((uint64_t(seed) * 1000) >> 32));
    EXPECT_EQ(RandomInt(1000), RandomInt(1000));  // same millisecond, same number
    EXPECT_EQ(RandomInt(1), 0u);
    EXPECT_EQ(RandomInt(0), 0u);
    // With the real clock back in use, only the range of the draws can be checked.
    SetRandomSeedSourceForTesting(nullptr);
    for (int i = 0; i < 200; ++i) EXPECT_LT(RandomInt(7), 7u);
}

namespace {
uint32_t LastMsOfDay()
{
    return 86399999;
}
uint32_t Drawn(uint32_t ms, uint32_t n)
{
    return uint32_t((uint64_t(ms * 134775813u + 1u) * n) >> 32);
}
}  // namespace

// A repeated draw takes the following milliseconds at once, wrapping at midnight.
TEST(RandomInt, NextMillisecondWithoutWaiting)
{
    SetRandomSeedSourceForTesting(&FixedMs);
    EXPECT_EQ(RandomInt(1000003), Drawn(12345678, 1000003));
    EXPECT_EQ(RandomIntNextMs(1000003), Drawn(12345679, 1000003));
    EXPECT_EQ(RandomIntNextMs(1000003), Drawn(12345680, 1000003));
    EXPECT_NE(Drawn(12345679, 1000003), Drawn(12345680, 1000003));
    EXPECT_EQ(RandomInt(1000003), Drawn(12345678, 1000003));  // the clock itself has not moved
    // 86399999 is the last millisecond of a day (24·3600·1000 − 1), so the next millisecond wraps
    // to 0.
    SetRandomSeedSourceForTesting(&LastMsOfDay);
    RandomInt(10);
    EXPECT_EQ(RandomIntNextMs(1000003), Drawn(0, 1000003));
    SetRandomSeedSourceForTesting(nullptr);
}

namespace {
// A clock read every 6.007 s, as a show's precise timer reads it (5 s pictures, 1 s transitions).
uint32_t gSteppedMs = 0;
uint32_t SteppedClock()
{
    // Each call advances the reading by 6007 ms, and the modulo keeps it within one day of
    // milliseconds.
    gSteppedMs = (gSteppedMs + 6007) % 86400000u;
    return gSteppedMs;
}
}  // namespace

TEST(RandomInt, DrawsAFixedTimeApartDoNotGoRoundAShortCycle)
{
    const auto distinct = [](bool shifted) {
        // The clock starts at 36000000 ms, which is 10:00, so both runs see the same readings.
        gSteppedMs = 36000000;
        // The second argument chooses whether the program shifts the reading before seeding.
        SetRandomSeedSourceForTesting(&SteppedClock, shifted);
        QSet<uint32_t> seen;
        bool periodTwo = true;
        std::vector<uint32_t> drawn;
        for (int i = 0; i < 40; ++i) {
            drawn.push_back(RandomInt(10));
            seen.insert(drawn.back());
            // periodTwo stays true only while every draw equals the draw two steps earlier, the
            // sign of a two-value cycle.
            if (i >= 2 && drawn[size_t(i)] != drawn[size_t(i) - 2])
                periodTwo = false;
        }
        SetRandomSeedSourceForTesting(nullptr);
        return std::pair{int(seen.size()), periodTwo};
    };
    // Seeded from the clock alone, the draws go round a few of the ten...
    EXPECT_LE(distinct(false).first, 4);
    // ...where the program's own shift of the reading spreads them over the list.
    const auto [count, periodTwo] = distinct(true);
    EXPECT_GE(count, 6);
    EXPECT_FALSE(periodTwo);
}

TEST(OleDateTime, RoundTripsAndMidnightText)
{
    const TDateTime d = EncodeDateTime(2024, 2, 29, 13, 45, 7, 250);
    EXPECT_NEAR(QDateTimeToDateTime(DateTimeToQDateTime(d)), d, 1e-9);
    // Day 0 is 1899-12-30, so 1900-01-01 at noon is two days plus half a day.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12), 2.5);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25);  // fraction is the time of day
    // A negative value keeps its fraction as the time of day: −1.25 is the day before day 0 at
    // 06:00, not 1.25 days back.
    EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime));
    const TDateTime midnight = EncodeDateTime(2024, 3, 1);
    const QString text = DateTimeToLocalText(midnight);
    // At midnight the text holds no time part, and the parse must still give back the exact day.
    EXPECT_FALSE(text.contains(':')) << text.toStdString();
    TDateTime back = -1;
    ASSERT_TRUE(LocalTextToDateTime(text, back));
    EXPECT_DOUBLE_EQ(back, midnight);
    const TDateTime withTime = EncodeDateTime(2024, 3, 1, 8, 9, 10);
    ASSERT_TRUE(LocalTextToDateTime(DateTimeToLocalText(withTime), back))
        << DateTimeToLocalText(withTime).toStdString();
    EXPECT_NEAR(back, withTime, 1e-8);
}

TEST(OleDateTime, LocalTextRoundTripsInEveryLocaleWithTwoOrFourDigitYears)
{
    // The default locale is process-wide, so it is saved here and restored at the end for the
    // tests that follow.
    const QLocale saved;
    const TDateTime dates[] = {EncodeDateTime(2005, 3, 1), EncodeDateTime(2026, 12, 13, 14, 5, 9),
                               EncodeDateTime(1999, 7, 4), EncodeDateTime(2049, 1, 31, 23, 59, 58)};
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany),
          QLocale(QLocale::French, QLocale::France), QLocale(QLocale::English, QLocale::UnitedKingdom),
          QLocale(QLocale::Japanese, QLocale::Japan), QLocale::c()}) {
        QLocale::setDefault(locale);
        for (const TDateTime d : dates) {
            const QString text = DateTimeToLocalText(d);
            TDateTime back = -1;
            EXPECT_TRUE(LocalTextToDateTime(text, back)) << locale.name().toStdString() << " " << text.toStdString();
            EXPECT_NEAR(back, d, 1e-8) << locale.name().toStdString() << " " << text.toStdString();
        }
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TDateTime back = -1;
    // The parser accepts both a four-digit year and a two-digit year for the same two-digit
    // format.
    ASSERT_TRUE(LocalTextToDateTime("3/1/2005", back));  // a four-digit year where the format has two
    EXPECT_DOUBLE_EQ(back, EncodeDateTime(2005, 3, 1));
    ASSERT_TRUE(LocalTextToDateTime("3/1/05", back));
    EXPECT_DOUBLE_EQ(back, EncodeDateTime(2005, 3, 1));
    QLocale::setDefault(saved);
}
