/*
 * Lets a whole number outside the range stand as Intermediate while it is typed; fixup clamps it.
 */
#include "agent/SpinEdit.h"

#include <algorithm>

QValidator::State TSpinEdit::validate(QString& text, int& pos) const
{
    const QString digits = text.trimmed();
    // An empty text or a lone minus sign is a number still being started, so it is Intermediate,
    // not Invalid.
    if (digits.isEmpty() || digits == QLatin1String("-"))
        return QValidator::Intermediate;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok)
        return QValidator::Invalid;
    if (value >= minimum() && value <= maximum())
        return QSpinBox::validate(text, pos);
    return QValidator::Intermediate;
}

void TSpinEdit::fixup(QString& text) const
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    // Example: range 1..10: "25" becomes "10", "-3" becomes "1", and text that does not parse
    // becomes "1".
    const qlonglong fixed = ok ? std::clamp<qlonglong>(value, minimum(), maximum()) : minimum();
    text = QString::number(fixed);
}
