/*
 * Converts colour values to and from their text form and resolves them to RGB. kNamedColors serves
 * both directions: ColorToIdent and IdentToColor scan it in order, and ColorToString and
 * StringToColor fall back to hex text and to ParseInteger when no name matches. ColorToRGB passes
 * plain colours through and sends system colours to SystemColorRGB. SystemColorRGB looks the
 * element up in kPaletteEntries while a QGuiApplication exists and otherwise uses kClassicScheme.
 */
#include "core/colorLib.h"

#include "platform/KvError.h"

#include <QGuiApplication>
#include <QPalette>
#include <iterator>

namespace colorLib {
namespace {

struct NamedColor {
    TColor value;
    const char* name;
};

// A value or name missing here has no identifier, so ColorToString writes it in hex. clLtGray and
// clDkGray are absent, so their values come back as "clSilver" and "clGray".
const NamedColor kNamedColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

// Packs red into the low byte, the 0x00BBGGRR layout of TColor: Rgb(212, 208, 200) is 0x00C8D0D4.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return r | (g << 8) | (b << 16);
}

// The classic Windows scheme, by element index.
const uint32_t kClassicScheme[] = {
    Rgb(212, 208, 200),  //  0 scroll bar
    Rgb(58, 110, 165),   //  1 desktop
    Rgb(10, 36, 106),    //  2 active caption
    Rgb(128, 128, 128),  //  3 inactive caption
    Rgb(212, 208, 200),  //  4 menu
    Rgb(255, 255, 255),  //  5 window
    Rgb(0, 0, 0),        //  6 window frame
    Rgb(0, 0, 0),        //  7 menu text
    Rgb(0, 0, 0),        //  8 window text
    Rgb(255, 255, 255),  //  9 caption text
    Rgb(212, 208, 200),  // 10 active border
    Rgb(212, 208, 200),  // 11 inactive border
    Rgb(128, 128, 128),  // 12 application work space
    Rgb(10, 36, 106),    // 13 highlight
    Rgb(255, 255, 255),  // 14 highlight text
    Rgb(212, 208, 200),  // 15 button face
    Rgb(128, 128, 128),  // 16 button shadow
    Rgb(128, 128, 128),  // 17 grey text
    Rgb(0, 0, 0),        // 18 button text
    Rgb(212, 208, 200),  // 19 inactive caption text
    Rgb(255, 255, 255),  // 20 button highlight
    Rgb(64, 64, 64),     // 21 3D dark shadow
    Rgb(212, 208, 200),  // 22 3D light
    Rgb(0, 0, 0),        // 23 info text
    Rgb(255, 255, 225),  // 24 info background
    Rgb(0, 0, 0),        // 25 (unused)
    Rgb(0, 0, 128),      // 26 hot light
    Rgb(166, 202, 240),  // 27 gradient of the active caption
    Rgb(192, 192, 192),  // 28 gradient of the inactive caption
    Rgb(49, 106, 197),   // 29 menu highlight
    Rgb(236, 233, 216),  // 30 menu bar
};

struct PaletteEntry {
    int element;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Elements with a counterpart in the Qt palette.
const PaletteEntry kPaletteEntries[] = {
    {0, QPalette::Active, QPalette::Button},
    {4, QPalette::Active, QPalette::Window},
    {5, QPalette::Active, QPalette::Base},
    {6, QPalette::Active, QPalette::WindowText},
    {7, QPalette::Active, QPalette::WindowText},
    {8, QPalette::Active, QPalette::Text},
    {12, QPalette::Active, QPalette::Dark},
    {13, QPalette::Active, QPalette::Highlight},
    {14, QPalette::Active, QPalette::HighlightedText},
    {15, QPalette::Active, QPalette::Button},
    {16, QPalette::Active, QPalette::Mid},
    {17, QPalette::Disabled, QPalette::Text},
    {18, QPalette::Active, QPalette::ButtonText},
    {20, QPalette::Active, QPalette::Light},
    {21, QPalette::Active, QPalette::Shadow},
    {22, QPalette::Active, QPalette::Midlight},
    {23, QPalette::Active, QPalette::ToolTipText},
    {24, QPalette::Active, QPalette::ToolTipBase},
    {26, QPalette::Active, QPalette::Link},
    {29, QPalette::Active, QPalette::Highlight},
    {30, QPalette::Active, QPalette::Window},
};

// The first entry listing the element wins, and the palette colour's alpha is dropped. Elements
// without an entry, and every element when no QGuiApplication exists, use kClassicScheme; an index
// outside 0..30 gives 0.
uint32_t SystemColorRGB(int element)
{
    // qobject_cast yields null for a plain QCoreApplication or for no application at all, so the
    // palette is read only in a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const PaletteEntry& e : kPaletteEntries) {
            if (e.element == element) {
                const QColor c = QGuiApplication::palette().color(e.group, e.role);
                return Rgb(uint32_t(c.red()), uint32_t(c.green()), uint32_t(c.blue()));
            }
        }
    }
    if (element < 0 || element >= int(std::size(kClassicScheme)))
        return 0;
    return kClassicScheme[element];
}

// Gives the value of a decimal or hex digit, or -1 when c is no digit or its value is not below
// base: 'a' gives 10 in base 16 but -1 in base 10.
int DigitValue(QChar c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c.unicode() - '0';
    else if (c >= 'a' && c <= 'f')
        v = c.unicode() - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c.unicode() - 'A' + 10;
    return v < base ? v : -1;
}

// The integer conversion of the class library: leading blanks, a sign, then decimal digits or
// hex digits after "$", "0x" or "x"; hex values wrap to 32 bits, decimal ones must fit.
bool ParseInteger(const QString& s, int32_t& value)
{
    // Only spaces are skipped; tabs, and any blank after the digits, make the text invalid.
    int i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int base = 10;
    // A lone "x" is tested before "0x", and "0x" needs a character after the 0, so "0" alone stays
    // decimal.
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A text that ends after the blanks, sign or prefix, such as "", "-" or "$", is rejected.
    if (i >= s.size())
        return false;
    uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const int d = DigitValue(s[i], base);
        if (d < 0)
            return false;
        magnitude = magnitude * uint64_t(base) + uint64_t(d);
        // Checking after every digit keeps magnitude far from 64-bit overflow. Decimal may reach
        // 0x80000000 here so that "-2147483648" is accepted.
        if (magnitude > (base == 16 ? 0xFFFFFFFFull : 0x80000000ull))
            return false;
    }
    // Without a minus sign, a decimal value must fit int32, so "2147483648" fails, while
    // "$80000000" is accepted and becomes -2147483648.
    if (base == 10 && !negative && magnitude > 0x7FFFFFFFull)
        return false;
    // Negating in unsigned arithmetic avoids signed overflow for a magnitude of 2147483648; "-$10"
    // gives 0xFFFFFFF0, that is -16.
    const uint32_t bits = negative ? uint32_t(0u - uint32_t(magnitude)) : uint32_t(magnitude);
    value = int32_t(bits);
    return true;
}

}  // namespace

bool ColorToIdent(TColor color, QString& ident)
{
    // The first equal value in table order names the colour.
    for (const NamedColor& c : kNamedColors) {
        if (c.value == color) {
            ident = QString::fromLatin1(c.name);
            return true;
        }
    }
    return false;
}

bool IdentToColor(const QString& ident, TColor& color)
{
    for (const NamedColor& c : kNamedColors) {
        // Case is ignored, so "CLRED" gives clRed (0x0000FF).
        if (ident.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = c.value;
            return true;
        }
    }
    return false;
}

QString ColorToString(TColor color)
{
    QString ident;
    if (ColorToIdent(color, ident))
        return ident;
    // Unnamed colours become eight zero-padded hex digits: 0x123456 gives "$00123456" and
    // clSystemColor | 25 gives "$80000019".
    return QStringLiteral("$%1").arg(uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

TColor StringToColor(const QString& text)
{
    TColor color = 0;
    if (IdentToColor(text, color))
        return color;
    if (!ParseInteger(text, color))
        throw KvError("'" + text + "' is not a valid integer value");
    return color;
}

uint32_t ColorToRGB(TColor color)
{
    // Only values with the high bit set count as system colours, and the low byte selects the
    // element (clBtnFace gives element 15). clNone and clDefault are positive and come back
    // unchanged.
    if (color < 0)
        return SystemColorRGB(color & 0xFF);
    return uint32_t(color);
}

}  // namespace colorLib
