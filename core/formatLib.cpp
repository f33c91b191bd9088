#include "core/formatLib.h"

#include <QLocale>

namespace formatLib {

QString SizeInKB(int64_t bytes)
{
    const int64_t kb = bytes < 0 ? 0 : bytes / 1024;
    QLocale locale;
    // Digit groups always, also in the C locale, which leaves them out by default.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(qlonglong(kb)) + QStringLiteral("KB");
}

QString BoolText(bool value, bool yesNo)
{
    if (yesNo)
        return value ? QStringLiteral("YES") : QStringLiteral("NO");
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

}  // namespace formatLib
