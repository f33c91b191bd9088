#include "core/OleDateTime.h"

#include <QLocale>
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

void SetClockForTesting(std::function<TDateTime()> clock) { ClockOverride() = std::move(clock); }

QString DateTimeToLocalText(TDateTime d)
{
    const QDateTime dt = DateTimeToQDateTime(d);
    const QLocale loc;
    QString text = loc.toString(dt.date(), QLocale::ShortFormat);
    if (dt.time().msecsSinceStartOfDay() != 0)
        text += ' ' + loc.toString(dt.time(), LongTimeFormat(loc));
    return text;
}

bool LocalTextToDateTime(const QString& text, TDateTime& out)
{
    const QLocale loc;
    const QString t = text.trimmed();
    QDateTime dt = loc.toDateTime(t, loc.dateFormat(QLocale::ShortFormat) + ' ' + LongTimeFormat(loc));
    if (!dt.isValid()) {
        const QDate date = loc.toDate(t, QLocale::ShortFormat);
        if (date.isValid())
            dt = QDateTime(date, QTime(0, 0), Qt::LocalTime);
    }
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return false;
    out = QDateTimeToDateTime(dt);
    return true;
}
