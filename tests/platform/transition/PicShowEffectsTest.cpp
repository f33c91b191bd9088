/*
 * These tests drive the transition effects through MakeEffect and RenderFrame alone. Each test
 * builds an effect for a style and a frame size, then renders into one output image at chosen
 * progress values from 0 to 100, where 0 should show the old picture and 100 the new one. The old
 * picture is solid black and no pixel of the new one is black or blends to black, so any output
 * pixel equal to kOld came from the old picture and any other pixel shows the new one. Style names
 * are checked separately through StyleName.
 */
#include "platform/transition/PicShowEffects.h"

#include <gtest/gtest.h>
#include <QImage>

using namespace picshow;

namespace {

// Black is the marker colour: the new picture never produces it, so a pixel equal to kOld can only
// be the old picture showing through.
constexpr QRgb kOld = 0xFF000000u;  // the picture shown before: black

// The entering picture: no pixel is black, and no pixel darkens to black when shaded or blended.
QImage NewPicture(QSize size)
{
    // Each channel is 64 plus a remainder below 192, so it stays in 64..255. For example, x = 30
    // gives red 64 + 210 % 192 = 82. Even a 40 % blend with black leaves at least 25 per channel,
    // never black.
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(64 + (x * 7) % 192, 64 + (y * 5) % 192, 64 + ((x + y) * 3) % 192));
    return img;
}

QImage OldPicture(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(kOld);
    return img;
}

// Returns a null image when MakeEffect gives no effect for the style, as it does for style 0 and
// 151. The null image then fails any pixel comparison.
QImage Frame(int style, int progress, const QImage& from, const QImage& to)
{
    const auto effect = MakeEffect(style, from.size());
    QImage out;
    if (effect)
        RenderFrame(*effect, progress, from, to, out);
    return out;
}

}  // namespace

// Names are compared letter for letter, and one name may belong to two styles, as 18 and 33 show.
// Indices outside 0..LastStyle give an empty string.
TEST(PicShowEffects, StyleNamesFollowTheStyleList)
{
    EXPECT_EQ(StyleName(0), "Custom");
    EXPECT_EQ(StyleName(1), "Expand from right");
    EXPECT_EQ(StyleName(18), "Expand from bottom");
    EXPECT_EQ(StyleName(33), "Expand from bottom");  // the same name, another style
    EXPECT_EQ(StyleName(76), "Unven shred from bottom");
    EXPECT_EQ(StyleName(118), "Fade");
    EXPECT_EQ(StyleName(145), "Rectangles apear from left and disapear to right");
    EXPECT_EQ(StyleName(150), "Rotational star");
    EXPECT_EQ(StyleName(151), "");
    EXPECT_EQ(StyleName(-1), "");
    for (int s = 0; s <= LastStyle; ++s) EXPECT_FALSE(StyleName(s).isEmpty()) << s;
}

// At 0 the frame must equal the old picture exactly, and at 100 the new one exactly. At 50 it must
// differ from both, so no effect may jump or wait out the middle. The 97x61 size catches halving
// and rounding on odd dimensions.
TEST(PicShowEffects, EveryStyleStartsOnTheOldFrameEndsOnTheNewOneAndMixesBetween)
{
    for (const QSize size : {QSize(160, 90), QSize(97, 61)}) {
        const QImage from = OldPicture(size), to = NewPicture(size);
        for (int style = FirstEffectStyle; style <= LastStyle; ++style) {
            const auto effect = MakeEffect(style, size);
            ASSERT_TRUE(effect) << style;
            QImage out;
            RenderFrame(*effect, 0, from, to, out);
            EXPECT_EQ(out, from) << "style " << style;
            RenderFrame(*effect, 50, from, to, out);
            EXPECT_NE(out, from) << "style " << style;
            EXPECT_NE(out, to) << "style " << style;
            RenderFrame(*effect, 100, from, to, out);
            EXPECT_EQ(out, to) << "style " << style;
        }
    }
}

// Sizes go down to one pixel and one-pixel strips, where step sizes and divisions can reach zero.
// Every progress from 0 to 100 is rendered into the same reused output image, and only the end
// state is checked against the new picture.
TEST(PicShowEffects, TinyAndOddFramesRenderEveryProgress)
{
    for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(5, 2), QSize(33, 1), QSize(1, 17)}) {
        const QImage from = OldPicture(size), to = NewPicture(size);
        for (int style = FirstEffectStyle; style <= LastStyle; ++style) {
            const auto effect = MakeEffect(style, size);
            ASSERT_TRUE(effect) << style;
            QImage out;
            for (int p = 0; p <= 100; ++p) RenderFrame(*effect, p, from, to, out);
            EXPECT_EQ(out, to) << "style " << style;
        }
    }
    // Style 0 and any style past LastStyle have no built-in effect.
    EXPECT_FALSE(MakeEffect(0, QSize(10, 10)));
    EXPECT_FALSE(MakeEffect(151, QSize(10, 10)));
}

// Each style moves the way its name says: at 40 % a point on the side the new picture comes
// from shows it, a point on the far side still shows the old one.
TEST(PicShowEffects, EffectsEnterFromTheSideTheirNamesSay)
{
    // Each point is given as a fraction of the frame's width and height. At 40 % the new picture
    // must show at (nx, ny) and the old one at (ox, oy).
    struct Row {
        int style;
        double nx, ny;  // shows the new picture
        double ox, oy;  // still shows the old one
    };
    // Style 29 appears twice because it must show the new picture near both the top and the bottom
    // edge while the middle stays old.
    const Row rows[] = {
        {1, .9, .5, .1, .5},       {2, .1, .5, .9, .5},       {3, .9, .5, .1, .5},           {4, .1, .5, .9, .5},
        {5, .1, .5, .9, .5},       {6, .9, .5, .1, .5},       {7, .95, .5, .05, .5},         {8, .05, .5, .95, .5},
        {9, .05, .5, .5, .5},      {10, .5, .5, .05, .5},     {11, .5, .5, .02, .5},         {12, .02, .5, .5, .5},
        {13, .05, .5, .5, .5},     {14, .1, .5, .9, .5},      {15, .9, .5, .1, .5},          {16, .05, .5, .35, .5},
        {17, .95, .5, .65, .5},    {18, .5, .9, .5, .1},      {19, .5, .1, .5, .9},          {20, .5, .9, .5, .1},
        {21, .5, .1, .5, .9},      {22, .5, .1, .5, .9},      {23, .5, .9, .5, .1},          {24, .5, .95, .5, .05},
        {25, .5, .05, .5, .95},    {26, .5, .05, .5, .5},     {27, .5, .5, .5, .05},         {28, .5, .5, .5, .02},
        {29, .5, .05, .5, .5},     {29, .5, .98, .5, .5},     {30, .5, .05, .5, .5},         {31, .5, .1, .5, .9},
        {32, .5, .9, .5, .1},      {33, .5, .95, .5, .05},    {34, .5, .05, .5, .95},        {35, .95, .95, .05, .05},
        {36, .95, .05, .05, .95},  {37, .05, .05, .95, .95},  {38, .05, .95, .95, .05},      {39, .95, .95, .05, .05},
        {40, .95, .05, .05, .95},  {41, .05, .05, .95, .95},  {42, .05, .95, .95, .05},      {43, .05, .05, .95, .95},
        {44, .05, .95, .95, .05},  {45, .95, .95, .05, .05},  {46, .95, .05, .05, .95},      {47, .9, .9, .1, .1},
        {48, .9, .1, .1, .9},      {49, .1, .1, .9, .9},      {50, .1, .9, .9, .1},          {51, .05, .05, .5, .5},
        {52, .5, .5, .02, .02},    {53, .5, .5, .02, .02},    {54, .02, .02, .5, .5},        {55, .02, .02, .5, .5},
        {56, .05, .05, .5, .5},    {57, .05, .05, .5, .5},    {58, .1, .5, .9, .5},          {59, .9, .5, .1, .5},
        {65, .98, .5, .02, .5},    {66, .02, .5, .98, .5},    {67, .5, .5, .02, .5},         {68, .02, .5, .5, .5},
        {69, .5, .1, .5, .9},      {70, .5, .9, .5, .1},      {76, .5, .98, .5, .02},        {77, .5, .02, .5, .98},
        {78, .5, .5, .5, .02},     {79, .5, .02, .5, .5},     {80, .02, .02, .98, .98},      {81, .98, .02, .02, .98},
        {82, .02, .98, .98, .02},  {83, .98, .98, .02, .02},  {84, .5, .5, .02, .02},        {85, .02, .02, .5, .5},
        {86, .99, .99, .01, .01},  {87, .99, .01, .01, .99},  {88, .01, .99, .99, .01},      {89, .01, .01, .99, .99},
        {100, .99, .99, .01, .01}, {101, .99, .01, .01, .99}, {102, .01, .99, .99, .01},     {103, .01, .01, .99, .99},
        {104, .5, .5, .02, .02},   {105, .5, .5, .98, .02},   {106, .5, .98, .02, .02},      {107, .5, .02, .02, .98},
        {108, .5, .5, .02, .02},   {109, .02, .5, .5, .5},    {110, .05, .05, .95, .95},     {111, .95, .05, .05, .95},
        {112, .05, .95, .95, .05}, {113, .95, .95, .05, .05}, {114, .698, .448, .569, .813}, {115, .569, .813, .6, .21},
        {117, .98, .98, .02, .02}, {119, .3, .05, .05, .9},   {120, .3, .95, .05, .1},       {121, .7, .05, .95, .9},
        {122, .7, .95, .95, .1},   {123, .98, .5, .02, .5},   {124, .02, .5, .98, .5},       {125, .5, .98, .5, .02},
        {126, .5, .02, .5, .98},   {128, .1, .5, .9, .5},     {129, .9, .5, .1, .5},         {130, .1, .5, .9, .5},
        {131, .9, .5, .1, .5},     {132, .5, .1, .5, .9},     {133, .5, .9, .5, .1},         {134, .5, .1, .5, .9},
        {135, .5, .9, .5, .1},     {138, .01, .5, .99, .5},   {139, .99, .5, .01, .5},       {140, .5, .01, .5, .99},
        {141, .5, .99, .5, .01},   {143, .9, .5, .1, .5},     {144, .1, .5, .9, .5},         {145, .03, .5, .97, .5},
        {146, .94, .5, .03, .5},   {147, .5, .05, .5, .95},   {148, .5, .92, .5, .05},       {149, .5, .5, .02, .02},
        {150, .5, .5, .02, .02},
    };
    const QSize size(200, 120);
    const QImage from = OldPicture(size), to = NewPicture(size);
    // Maps a fraction to a pixel, clamped to the last column and row so that 1.0 stays inside. On
    // 200x120, fx = .99 gives column 198 and fy = .5 gives row 60.
    auto at = [&](const QImage& img, double fx, double fy) {
        return img.pixel(std::min(size.width() - 1, int(fx * size.width())),
                         std::min(size.height() - 1, int(fy * size.height())));
    };
    for (const Row& r : rows) {
        const QImage out = Frame(r.style, 40, from, to);
        EXPECT_NE(at(out, r.nx, r.ny), kOld) << "style " << r.style << " " << StyleName(r.style).toStdString();
        EXPECT_EQ(at(out, r.ox, r.oy), kOld) << "style " << r.style << " " << StyleName(r.style).toStdString();
    }
}

TEST(PicShowEffects, FadeBlendsEveryPixel)
{
    const QSize size(64, 48);
    const QImage from = OldPicture(size), to = NewPicture(size);
    // With a black old picture a 40 % fade gives 0.4 times the new pixel. A red of 200 must come
    // out as 80 within 1.5, which allows for rounding either way.
    const QImage out = Frame(118, 40, from, to);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb n = to.pixel(x, y), o = out.pixel(x, y);
            ASSERT_NEAR(qRed(o), qRed(n) * 0.4, 1.5) << x << "," << y;
            ASSERT_NEAR(qGreen(o), qGreen(n) * 0.4, 1.5) << x << "," << y;
            ASSERT_NEAR(qBlue(o), qBlue(n) * 0.4, 1.5) << x << "," << y;
        }
    }
}

// A mask effect shows each pixel from one of the two pictures, unmoved.
TEST(PicShowEffects, RevealsKeepBothPicturesInPlace)
{
    const QSize size(120, 80);
    // The mirrored copy of the new picture is non-black like the new one, so both sides of a mask
    // can be told apart. A pixel that is equal in both pictures counts toward neither tally.
    const QImage from = NewPicture(size).mirrored(true, false), to = NewPicture(size);
    for (int style : {5, 43, 65, 84, 86, 100, 110, 115, 116, 117, 123, 127, 136, 142, 143, 145, 149, 150}) {
        const QImage out = Frame(style, 45, from, to);
        int fromCount = 0, toCount = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = out.pixel(x, y);
                // Any pixel that matches neither picture means the effect shifted, scaled or
                // blended it.
                ASSERT_TRUE(p == from.pixel(x, y) || p == to.pixel(x, y))
                    << "style " << style << " at " << x << "," << y;
                fromCount += p == from.pixel(x, y) && p != to.pixel(x, y);
                toCount += p == to.pixel(x, y) && p != from.pixel(x, y);
            }
        }
        // Both counts must be positive: at 45 % each listed style shows some pixels only from the
        // old picture and some only from the new one.
        EXPECT_GT(fromCount, 0) << style;
        EXPECT_GT(toCount, 0) << style;
    }
}

// A slide moves the new picture without scaling it.
TEST(PicShowEffects, SlidesMoveThePictureUnscaled)
{
    const QSize size(100, 60);
    const QImage from = OldPicture(size), to = NewPicture(size);
    // At 30 % of a 100-wide frame, 30 columns of the new picture have come in. They are its
    // rightmost columns, so output column 0 shows source column 70. Only every seventh row is
    // sampled.
    const QImage out = Frame(4, 30, from, to);  // slide in from left: 30 columns in
    for (int y = 0; y < size.height(); y += 7) {
        EXPECT_EQ(out.pixel(0, y), to.pixel(70, y));
        EXPECT_EQ(out.pixel(29, y), to.pixel(99, y));
        EXPECT_EQ(out.pixel(30, y), kOld);
    }
}
