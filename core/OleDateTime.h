#pragma once
// Date-times as automation dates: a double counting days from 30 December 1899 in local
// time, its fraction the time of day.
#include <QDateTime>
#include <QString>
#include <functional>

using TDateTime = double;

// Conversions to and from local wall-clock time (millisecond precision).
QDateTime DateTimeToQDateTime(TDateTime d);
TDateTime QDateTimeToDateTime(const QDateTime& dt);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);

// The current local time; tests may replace the clock.
TDateTime Now();
void SetClockForTesting(std::function<TDateTime()> clock);  // empty function restores the real clock

// The user's local date-time text: the short date, a blank and the long time; the time is
// left out when it is exactly midnight.
QString DateTimeToLocalText(TDateTime d);
// Parses a text written by DateTimeToLocalText (or an ISO date-time); false when it cannot.
bool LocalTextToDateTime(const QString& text, TDateTime& out);
