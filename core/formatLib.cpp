#include "core/formatLib.h"

#include <QLocale>

namespace formatLib {

QString SizeInKB(int64_t bytes)
{
    const int64_t kb = bytes < 0 ? 0 : bytes / 1024;
    // Groups of three digits always, with the locale's separator: some locales' rules leave the
    // separator out of four-digit numbers, and the C locale out of all.
    const QString digits = QString::number(kb);
    const QString separator = QLocale().groupSeparator();
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += digits[i];
    }
    return text + QStringLiteral("KB");
}

QString BoolText(bool value, bool yesNo)
{
    if (yesNo)
        return value ? QStringLiteral("YES") : QStringLiteral("NO");
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

}  // namespace formatLib
