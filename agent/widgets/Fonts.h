#pragma once
// The face of the agent's titles and of the texts it draws on pictures.
#include <QFont>

enum class FontUnit { Points, Pixels };

// Bold Arial (or the font that stands in for it) at a size in points or in pixels.
inline QFont BoldArial(int size, FontUnit unit)
{
    QFont f(QStringLiteral("Arial"));
    if (unit == FontUnit::Pixels)
        f.setPixelSize(size);
    else
        f.setPointSize(size);
    f.setBold(true);
    return f;
}
