/*
 * Tests the conversions between TColor values and text. ColorToString gives a cl name for a named
 * value and otherwise a $ followed by eight hex digits. StringToColor accepts names in any letter
 * case, $ hex, 0x hex and signed decimal within 32 bits, and rejects anything else. ColorToRGB
 * returns plain colours unchanged and resolves system colours through the application palette or
 * fixed values.
 */
#include "platform/KvError.h"
#include "core/colorLib.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QPalette>

TEST(ColorToString, NamesForNamedColoursElseDollarAndEightHexDigits)
{
    struct Row {
        TColor color;
        const char* text;
    } rows[] = {
        {clBlack, "clBlack"},
        {clMaroon, "clMaroon"},
        {clBtnFace, "clBtnFace"},
        {clWindowText, "clWindowText"},
        {clNone, "clNone"},
        {clLtGray, "clSilver"},  // aliases take the first name of their value
        {0x00ABCDEF, "$00ABCDEF"},
        {0x000001, "$00000001"},
        {TColor(0x80000019u), "$80000019"},  // a system element without a name
        {-1, "$FFFFFFFF"},
    };
    // Values are printed as unsigned 32-bit hex, so -1 shows as eight F digits.
    for (const Row& r : rows) EXPECT_EQ(ColorToString(r.color), QString(r.text)) << r.text;
}

TEST(StringToColor, NamesAndNumbersInEveryAcceptedForm)
{
    struct Row {
        const char* text;
        TColor color;
    } rows[] = {
        {"clBlack", clBlack},
        {"CLBTNFACE", clBtnFace},
        {"clmoneygreen", clMoneyGreen},
        {"$00FF0000", clBlue},
        {"$ff", 0xFF},
        {"255", 255},
        {"-1", -1},
        {"$FFFFFFFF", -1},
        {"$80000005", clWindow},
        {"0x10", 16},
        {"  12", 12},
        {"+7", 7},
        {"-2147483648", TColor(0x80000000u)},
        {"2147483647", 0x7FFFFFFF},
    };
    // $00FF0000 is clBlue because TColor keeps red in the low byte. Decimal text covers the signed
    // 32-bit range, so -2147483648 is 0x80000000.
    for (const Row& r : rows) EXPECT_EQ(StringToColor(r.text), r.color) << r.text;
}

TEST(StringToColor, RejectsOtherTextWithTheIntegerMessage)
{
    // Each text must be accepted whole: a trailing space, a lone prefix, nine hex digits, a value
    // one past the signed range, a fraction, an inner space or a bad digit all fail.
    const char* bad[] = {"", "red", "12 ", "$", "$100000000", "2147483648", "1.5", "0x", "cl Black", "$12G4"};
    for (const char* text : bad) {
        try {
            StringToColor(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const KvError& e) {
            // Every rejection uses the integer message, with the text in quotes.
            EXPECT_EQ(e.message(), QString("'%1' is not a valid integer value").arg(text));
        }
    }
}

TEST(ColorToString, RoundTripsThroughStringToColor)
{
    const TColor colors[] = {clBlack, clWhite, clBtnFace, clMenuBar, clDefault, 0x123456, TColor(0xFEDCBA98u), 0};
    // Names, hex forms and 0 must all read back as the same value.
    for (TColor c : colors) EXPECT_EQ(StringToColor(ColorToString(c)), c) << ColorToString(c).toStdString();
}

TEST(ColorToRGB, PlainColoursAsTheyAreSystemColoursFromPaletteOrClassicScheme)
{
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    EXPECT_EQ(ColorToRGB(0x00123456), 0x123456u);
    // The test program runs a QGuiApplication: palette roles follow its palette.
    ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    const QColor face = QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
    // The palette colour is packed with red in the lowest byte, matching TColor's order.
    EXPECT_EQ(ColorToRGB(clBtnFace), uint32_t(face.red() | face.green() << 8 | face.blue() << 16));
    const QColor text = QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
    EXPECT_EQ(ColorToRGB(clWindowText), uint32_t(text.red() | text.green() << 8 | text.blue() << 16));
    // Elements without a palette role keep the classic values.
    EXPECT_EQ(ColorToRGB(clActiveCaption), 0x6A240Au);
    EXPECT_EQ(ColorToRGB(clBackground), 0xA56E3Au);
    // An element number with no known element gives 0.
    EXPECT_EQ(ColorToRGB(TColor(0x800000FFu)), 0u);  // no such element
}
