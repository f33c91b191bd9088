/*
 * Tests SizeInKB, which divides a byte count by 1024 and shows the whole kilobytes with the
 * default locale's digit grouping and a KB suffix, and BoolText, which gives YES/NO or TRUE/FALSE.
 */
#include "core/formatLib.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace {

// Sets the default locale for the life of the object.
class LocaleGuard {
public:
    // saved_ is default-constructed before this body runs, so it holds the previous default
    // locale. The destructor restores it, so one row does not leak its locale into the next.
    explicit LocaleGuard(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

}  // namespace

TEST(SizeInKB, WholeKilobytesWithDigitGroups)
{
    struct Row {
        QLocale locale;
        int64_t bytes;
        QString text;
    } rows[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 1023, "0KB"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1024, "1KB"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1536000, "1,500KB"},
        {QLocale(QLocale::English, QLocale::UnitedStates), -1, "0KB"},
        {QLocale(QLocale::English, QLocale::UnitedStates), -2048, "0KB"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 3539000, "3,456KB"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 5000000000, "4,882,812KB"},  // beyond 32 bits
        {QLocale(QLocale::German, QLocale::Germany), 1536000, "1.500KB"},
        {QLocale::c(), 1536000, "1,500KB"},  // groups even where the locale leaves them out by default
        {QLocale(QLocale::Spanish, QLocale::Spain), 1536000, "1.500KB"},  // its rules skip four digits
        {QLocale(QLocale::Polish, QLocale::Poland), 1536000,
         QString("1") + QLocale(QLocale::Polish).groupSeparator() + "500KB"},
        {QLocale(QLocale::Spanish, QLocale::Spain), 12800000, "12.500KB"},
    };
    // Examples: 1536000 / 1024 = 1500, and 3539000 / 1024 = 3456.05 truncates to 3456. Negative
    // sizes show as 0. 5000000000 / 1024 = 4882812.5 needs 64-bit input and truncates.
    for (const Row& r : rows) {
        LocaleGuard guard(r.locale);
        EXPECT_EQ(SizeInKB(r.bytes), r.text) << r.locale.name().toStdString() << " " << r.bytes;
    }
}

TEST(BoolText, BothStyles)
{
    EXPECT_EQ(BoolText(true, true), "YES");
    EXPECT_EQ(BoolText(false, true), "NO");
    EXPECT_EQ(BoolText(true, false), "TRUE");
    EXPECT_EQ(BoolText(false, false), "FALSE");
}
