#include "agent/widgets/DateTimeEdits.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace {

const QDate kDayZero(1899, 12, 30);
constexpr int kMsPerDay = 24 * 60 * 60 * 1000;

// A key that types a letter or a digit into a section.
bool IsSectionKey(const QKeyEvent* e)
{
    return !e->text().isEmpty() && e->text().at(0).isLetterOrNumber();
}

bool IsSeparatorKey(const QKeyEvent* e)
{
    return e->text().size() == 1 && e->text().at(0).isPrint() && !e->text().at(0).isLetterOrNumber();
}

// Shift and the like, pressed on their own before the key they change (a ':' is Shift and ';' on
// many keyboards).
bool IsModifierKey(const QKeyEvent* e)
{
    switch (e->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return true;
        default:
            return false;
    }
}

// The date an empty edit starts from when typed into: the last day of January of a leap year of
// this century. Every day and month can be typed over it, 29 February and the 31st included, and a
// two-digit year stays in this century.
QDate TypingStart()
{
    const int century = QDate::currentDate().year() / 100 * 100;
    return QDate(QDate::isLeapYear(century) ? century : century + 4, 1, 31);
}

}  // namespace

bool TSectionTyping::Drops(const QKeyEvent* e)
{
    if (IsModifierKey(e))
        return false;
    const bool drop = movedOn_ && IsSeparatorKey(e);
    movedOn_ = false;
    return drop;
}

void TSectionTyping::Typed(const QKeyEvent* e, int before, int after)
{
    if (!IsModifierKey(e))
        movedOn_ = after != before && IsSectionKey(e);
}

TDayEdit::TDayEdit(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setMinimumDate(kDayZero);
    // The minimum shows as this text: an empty-looking edit.
    setSpecialValueText(QStringLiteral(" "));
    Clear();
    // Done typing: Enter pressed or the edit left (the calendar opened too).
    connect(this, &QDateTimeEdit::editingFinished, this, &TDayEdit::TakeTodayWhereNotTyped);
}

bool TDayEdit::IsEmpty() const
{
    return date() == kDayZero;
}

void TDayEdit::Clear()
{
    typingNewDate_ = false;
    setDate(kDayZero);
}

int TDayEdit::Days() const
{
    return int(kDayZero.daysTo(date()));
}

void TDayEdit::SetDays(int days)
{
    typingNewDate_ = false;
    setDate(kDayZero.addDays(days < 0 ? 0 : days));
}

void TDayEdit::keyPressEvent(QKeyEvent* e)
{
    if (typing_.Drops(e)) {
        e->accept();
        return;
    }
    const bool erase = e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace;
    if (erase && (IsEmpty() || lineEdit()->selectedText() == lineEdit()->text())) {
        Clear();
        e->accept();
        return;
    }
    // Typing into the empty edit starts a date whose first part the typing replaces: the blank it
    // shows has no parts to type into.
    const bool startsDate = IsEmpty() && IsSectionKey(e);
    if (startsDate) {
        setDate(TypingStart());
        setCurrentSectionIndex(0);
        setSelectedSection(currentSection());
        typingNewDate_ = true;
        typedSections_ = NoSection;
        pendingSections_ = NoSection;
    }
    const Section section = currentSection();
    const TypingState stateBefore = State();
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(e);
    typing_.Typed(e, before, currentSectionIndex());
    const bool taken = State() != stateBefore;
    if (startsDate && !taken) {
        Clear();  // the key was refused: the edit stays as it was
        return;
    }
    if (typingNewDate_ && taken && IsSectionKey(e))
        NoteTyped(section);
}

// What a key typed into the edit changes (typing "1" over a month of "1" changes the selection).
TDayEdit::TypingState TDayEdit::State() const
{
    return {lineEdit()->text(), lineEdit()->cursorPosition(), lineEdit()->selectionStart()};
}

// A section counts as typed once a key has typed into it and the edit takes the whole text as a
// date: a part still incomplete ("0" of a day) is pending until then.
void TDayEdit::NoteTyped(Section section)
{
    if (section != NoSection)
        pendingSections_ |= section;
    QString text = lineEdit()->text();
    int pos = lineEdit()->cursorPosition();
    if (validate(text, pos) == QValidator::Acceptable) {
        typedSections_ |= pendingSections_;
        pendingSections_ = NoSection;
    }
}

// The calendar of the empty edit opens on today, not on day 0: the edit stays empty until a day
// is picked. A click ends the typing of a date (the calendar opens on it).
void TDayEdit::mousePressEvent(QMouseEvent* e)
{
    TakeTodayWhereNotTyped();
    QDateEdit::mousePressEvent(e);
    QCalendarWidget* calendar = calendarWidget();
    if (IsEmpty() && calendar && calendar->isVisible()) {
        const QSignalBlocker quiet(calendar);
        calendar->setSelectedDate(QDate::currentDate());
    }
}

// Stepping the empty edit (arrow keys, wheel) starts at today; stepping a date being typed steps
// it as completed.
void TDayEdit::stepBy(int steps)
{
    TakeTodayWhereNotTyped();
    if (IsEmpty()) {
        setDate(QDate::currentDate());
        return;
    }
    QDateEdit::stepBy(steps);
}

// The typing started from a stand-in date (see TypingStart); the parts the user did not type
// become today's, as when the edit was never empty. A day the month has not becomes its last.
void TDayEdit::TakeTodayWhereNotTyped()
{
    if (!typingNewDate_)
        return;
    typingNewDate_ = false;
    // A part still being typed counts when the edit makes a date of it; one it puts back (a lone
    // "0" of a day) was never typed.
    const QDate taken = date();
    interpretText();
    if (date() != taken)
        typedSections_ |= pendingSections_;
    pendingSections_ = NoSection;
    if (IsEmpty())
        return;
    const QDate typed = date();
    const QDate today = QDate::currentDate();
    const int year = typedSections_.testFlag(YearSection) ? typed.year() : today.year();
    const int month = typedSections_.testFlag(MonthSection) ? typed.month() : today.month();
    const int day = typedSections_.testFlag(DaySection) ? typed.day() : today.day();
    setDate(QDate(year, month, std::min(day, QDate(year, month, 1).daysInMonth())));
}

QAbstractSpinBox::StepEnabled TDayEdit::stepEnabled() const
{
    return IsEmpty() ? StepUpEnabled | StepDownEnabled : QDateEdit::stepEnabled();
}

TTimeOfDayEdit::TTimeOfDayEdit(QWidget* parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    setTime(QTime(0, 0));
}

void TTimeOfDayEdit::keyPressEvent(QKeyEvent* e)
{
    if (typing_.Drops(e)) {
        e->accept();
        return;
    }
    const int before = currentSectionIndex();
    QTimeEdit::keyPressEvent(e);
    typing_.Typed(e, before, currentSectionIndex());
}

TDateTimeParts SplitDateTime(TDateTime d)
{
    // The integer part counts days (negative before day 0); the fraction is the time of day
    // whatever the sign.
    double days = std::trunc(d);
    qint64 ms = std::llround(std::fabs(d - days) * kMsPerDay);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += d < 0 ? -1 : 1;
    }
    return {int(days), int(ms)};
}

TDateTime JoinDateTime(const TDateTimeParts& parts)
{
    const double fraction = double(parts.msecs) / kMsPerDay;
    return parts.days >= 0 ? parts.days + fraction : parts.days - fraction;
}

void ShowDateTime(TDateTime d, TDayEdit& date, TTimeOfDayEdit& time)
{
    const TDateTimeParts parts = SplitDateTime(d);
    date.SetDays(parts.days);
    time.setTime(QTime::fromMSecsSinceStartOfDay(parts.msecs));
}

TDateTime DateTimeOf(const TDayEdit& date, const TTimeOfDayEdit& time)
{
    return JoinDateTime({date.Days(), time.time().msecsSinceStartOfDay()});
}
