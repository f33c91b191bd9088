#include "core/OleDateTime.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

std::function<TDateTime()>& ClockOverride()
{
    static std::function<TDateTime()> clock;
    return clock;
}

// The locale's long time format without the time zone Qt appends to it.
QString LongTimeFormat(const QLocale& loc)
{
    QString f = loc.timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}

}  // namespace

QDateTime DateTimeToQDateTime(TDateTime d)
{
    // The integer part counts days (negative before the epoch); the fraction is always the
    // time of day, whatever the sign.
    double days = std::trunc(d);
    double frac = std::fabs(d - days);
    qint64 ms = qint64(std::llround(frac * kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += d < 0 ? -1 : 1;
    }
    return QDateTime(kEpoch.addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime& dt)
{
    const QDateTime local = dt.toLocalTime();
    const qint64 days = kEpoch.daysTo(local.date());
    const double frac = double(local.time().msecsSinceStartOfDay()) / kMsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const qint64 days = kEpoch.daysTo(QDate(year, month, day));
    const double frac = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

TDateTime Now()
{
    if (ClockOverride())
        return ClockOverride()();
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

void SetClockForTesting(std::function<TDateTime()> clock)
{
    ClockOverride() = std::move(clock);
}

QString DateTimeToLocalText(TDateTime d)
{
    const QDateTime dt = DateTimeToQDateTime(d);
    const QLocale loc;
    QString text = loc.toString(dt.date(), QLocale::ShortFormat);
    if (dt.time().msecsSinceStartOfDay() != 0)
        text += ' ' + loc.toString(dt.time(), LongTimeFormat(loc));
    return text;
}

namespace {

// The short date format with a two-digit year widened to four digits ("M/d/yy" -> "M/d/yyyy"):
// Qt reads four digits only where the format asks for them.
QString FourDigitYears(QString format)
{
    static const QRegularExpression twoDigits(QStringLiteral("(?<!y)yy(?!y)"));
    return format.replace(twoDigits, QStringLiteral("yyyy"));
}

// A two-digit year as Windows reads one: within 50 years of this year (Qt reads 19yy).
QDate InCenturyWindow(const QDate& read)
{
    const int thisYear = QDate::currentDate().year();
    int year = thisYear / 100 * 100 + read.year() % 100;
    if (year > thisYear + 50)
        year -= 100;
    else if (year <= thisYear - 50)
        year += 100;
    return QDate(year, read.month(), read.day());
}

}  // namespace

bool LocalTextToDateTime(const QString& text, TDateTime& out)
{
    // Reads what DateTimeToLocalText writes (the short date, with the long time unless it is
    // midnight), and the same with a four-digit year.
    const QLocale loc;
    const QString t = text.trimmed();
    const QString shortDate = loc.dateFormat(QLocale::ShortFormat);
    const QString wideDate = FourDigitYears(shortDate);
    const QString time = ' ' + LongTimeFormat(loc);
    QDateTime dt;
    for (const QString& dateFormat : {wideDate, shortDate}) {
        const bool twoDigitYear = dateFormat != wideDate;
        dt = loc.toDateTime(t, dateFormat + time);
        if (!dt.isValid()) {
            const QDate date = loc.toDate(t, dateFormat);
            if (date.isValid())
                dt = QDateTime(date, QTime(0, 0), Qt::LocalTime);
        }
        if (dt.isValid() && !twoDigitYear && wideDate != shortDate && dt.date().year() < 100)
            dt = QDateTime();  // two digits read as a four-digit year: read again below
        if (dt.isValid() && twoDigitYear)
            dt = QDateTime(InCenturyWindow(dt.date()), dt.time(), Qt::LocalTime);
        if (dt.isValid() || wideDate == shortDate)
            break;
    }
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return false;
    out = QDateTimeToDateTime(dt);
    return true;
}
