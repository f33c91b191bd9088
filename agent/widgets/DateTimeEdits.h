#pragma once
// Date and time edits for the date-times of the settings store (days since 30 December 1899,
// the fraction the time of day). A date-time is shown split: the date edit holds its whole
// days, the time edit its time of day; DateTimeOf joins them again.
#include "core/OleDateTime.h"

#include <QDateEdit>
#include <QTimeEdit>

class QKeyEvent;

// Typing a date or time section by section. The edit moves on by itself once a section is full;
// the separator the user types next is taken as that move, not as a move to the section after.
class TSectionTyping {
public:
    // True when e is that separator: the edit must drop it.
    bool Drops(const QKeyEvent* e);
    // Notes whether the key e just typed moved the edit on from section before to section after.
    void Typed(const QKeyEvent* e, int before, int after);

private:
    bool movedOn_ = false;
};

// A date edit that can be empty: day 0 of the scale (30 December 1899) shows as an empty
// edit. Deleting the whole text, or choosing day 0, empties it. Typing into the empty edit
// starts a new date; the parts not typed take today's once the typing is done.
class TDayEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TDayEdit(QWidget* parent = nullptr);

    bool IsEmpty() const;
    void Clear();
    // The whole days of the date shown (0 when empty).
    int Days() const;
    void SetDays(int days);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

private:
    struct TypingState {
        QString text;
        int cursor = 0;
        int selectionStart = -1;
        bool operator!=(const TypingState& o) const
        {
            return text != o.text || cursor != o.cursor || selectionStart != o.selectionStart;
        }
    };
    TypingState State() const;
    void NoteTyped(Section section);
    void TakeTodayWhereNotTyped();

    TSectionTyping typing_;
    bool typingNewDate_ = false;  // typed into while empty, and not done yet
    Sections typedSections_;      // typed into and taken
    Sections pendingSections_;    // typed into, not yet a whole date
};

// A time edit of hours, minutes and seconds.
class TTimeOfDayEdit : public QTimeEdit {
    Q_OBJECT
public:
    explicit TTimeOfDayEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    TSectionTyping typing_;
};

// The whole days and the time of day (milliseconds) of a date-time.
struct TDateTimeParts {
    int days = 0;
    int msecs = 0;
};
TDateTimeParts SplitDateTime(TDateTime d);
TDateTime JoinDateTime(const TDateTimeParts& parts);

// Shows d in a pair of edits, and reads it back.
void ShowDateTime(TDateTime d, TDayEdit& date, TTimeOfDayEdit& time);
TDateTime DateTimeOf(const TDayEdit& date, const TTimeOfDayEdit& time);
