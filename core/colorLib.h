#pragma once
// Colours as the settings store keeps them: a 32-bit colour value, 0x00BBGGRR for a plain
// colour, or a system colour (high bit set, element index in the low byte), written as the
// name of a named colour ("clBlack", "clBtnFace") or as "$" followed by eight hex digits.
//
// System colours on Linux: the elements that have a counterpart in the Qt palette (window,
// button face, texts, highlight, tool tips, ...) take the application palette's colour while a
// QGuiApplication exists, so they follow the desktop theme; the others (captions, borders, the
// desktop) and every element when there is no GUI application take the values of the classic
// Windows scheme.
#include <QString>
#include <cstdint>

namespace colorLib {

using TColor = int32_t;

constexpr TColor clSystemColor = TColor(0x80000000u);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

// The colour's name, or "$" and eight upper-case hex digits of the value.
QString ColorToString(TColor color);
// A colour name (case ignored) or a number: decimal, or hex after "$", "0x" or "x"; a sign
// and leading blanks are allowed, hex wraps to 32 bits. Raises KvError
// "'<text>' is not a valid integer value" for anything else.
TColor StringToColor(const QString& text);

// Name of a named colour; false when the colour has none.
bool ColorToIdent(TColor color, QString& ident);
// The named colour of a name (case ignored); false when there is none.
bool IdentToColor(const QString& ident, TColor& color);

// The 0x00BBGGRR value of a colour, system colours resolved as described above.
uint32_t ColorToRGB(TColor color);

}  // namespace colorLib

using namespace colorLib;
