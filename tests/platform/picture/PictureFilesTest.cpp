/*
 * Checks the BMP, GIF and JPEG readers, the BMP writer and the shared reduced-read path against
 * pictures whose pixels the tests know in advance. Bitmaps are assembled byte by byte: PackRows
 * lays out the pixel rows, BmpLayout holds the header fields, and BuildBmp joins file header, info
 * header, palette and pixels. Each file is written into a Files temporary directory, read back
 * through a platform reader, and either compared with a MakeImage picture or expected to throw
 * PictureError. Later tests draw a synthetic pattern through its 3-3-2 palette index (PatternAt,
 * Palette332, IndexAt). They check that reduced reads match Qt's smooth scaling and that pictures
 * over the memory limit are refused or read reduced.
 */
#include "platform/picture/PictureFiles.h"
#include "support/IndexedGif.h"
#include "support/Psnr.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <vector>

using platform::PictureError;

using kvtest::MakeImage;
using kvtest::Pixel;

namespace {

// A Windows bitmap put together byte by byte.
struct BmpLayout {
    // 12 selects the core header, with 16-bit width and height and no compression fields; any
    // other value writes the 40-byte header and then zero-pads it up to this size.
    int headerSize = 40;
    int width = 0;
    int height = 0;  // negative: top-down
    int bits = 24;
    // Written into the header unchanged; the tests use 0 for plain rows, 1 for RLE8, 2 for RLE4
    // and 3 for bit fields, and 4 to stand for JPEG data inside.
    uint32_t compression = 0;
    // Usually 0; set to 20 or 8 where the palette holds that many entries instead of the full
    // 2^bits.
    uint32_t colorsUsed = 0;
    std::vector<QRgb> palette;
    std::vector<uint32_t> masks;  // after a 40-byte header, or inside a larger one
    // Appended after the header and palette; its size is also written as the header's image-size
    // field.
    QByteArray pixels;
};

// Little-endian, low byte first: 0x1234 appends 0x34 and then 0x12.
void Put16(QByteArray& b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// Low half first, so the whole word is little-endian: 2835 appends 0x13, 0x0B, 0, 0.
void Put32(QByteArray& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// The pixel-offset field is 14 plus the header and palette bytes, so a 40-byte header with 256
// palette entries puts the pixels at 14 + 40 + 1024 = 1078.
QByteArray BuildBmp(const BmpLayout& s)
{
    QByteArray header;
    // Width and height are cut to 16 bits here, so a negative height would turn into a large
    // unsigned one.
    if (s.headerSize == 12) {
        Put32(header, 12);
        Put16(header, uint32_t(s.width));
        Put16(header, uint32_t(s.height));
        Put16(header, 1);
        Put16(header, uint32_t(s.bits));
    } else {
        // The fields written up to the masks add up to exactly 40 bytes, so a 40-byte header needs
        // no padding.
        Put32(header, uint32_t(s.headerSize));
        Put32(header, uint32_t(s.width));
        Put32(header, uint32_t(s.height));
        Put16(header, 1);
        Put16(header, uint32_t(s.bits));
        Put32(header, s.compression);
        Put32(header, uint32_t(s.pixels.size()));
        Put32(header, 2835);
        Put32(header, 2835);
        Put32(header, s.colorsUsed);
        Put32(header, 0);
        // Larger headers hold the masks right after their first 40 bytes; a 124-byte header with
        // three masks reaches 52 bytes here and is padded with zeros to 124.
        for (size_t i = 0; s.headerSize > 40 && i < s.masks.size(); ++i) Put32(header, s.masks[i]);
        header.append(QByteArray(s.headerSize - header.size(), '\0'));
        // After a 40-byte header the masks follow it as three extra words, ahead of any palette.
        for (size_t i = 0; s.headerSize == 40 && i < s.masks.size(); ++i) Put32(header, s.masks[i]);
    }
    // Entries are stored blue, green, red, with a fourth zero byte except in the core header's
    // three-byte entries.
    for (QRgb c : s.palette) {
        header.append(char(qBlue(c)));
        header.append(char(qGreen(c)));
        header.append(char(qRed(c)));
        if (s.headerSize != 12)
            header.append('\0');
    }
    // File header: the signature, the total file size, a zero reserved word, then the pixel-data
    // offset at bytes 10 to 13.
    QByteArray file("BM");
    Put32(file, uint32_t(14 + header.size() + s.pixels.size()));
    Put32(file, 0);
    Put32(file, uint32_t(14 + header.size()));
    return file + header + s.pixels;
}

// Rows of packed values, bottom-up unless topDown, each padded to 4 bytes.
QByteArray PackRows(int w, int h, int bits, bool topDown, const std::function<uint32_t(int x, int y)>& value)
{
    QByteArray data;
    // Each row is padded to a multiple of 4 bytes: 10 one-bit pixels take (10 + 31) / 32 * 4 = 4
    // bytes, and 9 pixels of 24 bits take 28.
    const int stride = (w * bits + 31) / 32 * 4;
    for (int r = 0; r < h; ++r) {
        // Bottom-up storage writes row h - 1 first, so the first stored row is the bottom of the
        // picture.
        const int y = topDown ? r : h - 1 - r;
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            const uint32_t v = value(x, y);
            // Sub-byte pixels are packed from the high bits down: at 4 bits, x = 0 shifts left by
            // 4 into the high nibble and x = 1 by 0 into the low one. Values must fit in `bits`.
            if (bits < 8) {
                const int bit = x * bits;
                row[bit / 8] = char(uchar(row[bit / 8]) | (v << (8 - bits - bit % 8)));
            } else {
                // Wider pixels take bits / 8 little-endian bytes, so a 24-bit qRgb value goes out
                // as blue, green, red.
                for (int k = 0; k < bits / 8; ++k) row[x * bits / 8 + k] = char((v >> (8 * k)) & 0xFF);
            }
        }
        data += row;
    }
    return data;
}

// Each Files owns one temporary directory; the paths it returns last only as long as it does, and
// writing a name again replaces that file.
class Files {
public:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Only builds the path, for writers that create the file themselves and for the missing-file
    // case.
    QString Path(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The red channel i * 37 % 256 differs for each i below 256, since 37 and 256 share no factor, so
// a wrong palette index always shows as a wrong colour.
std::vector<QRgb> Ramp(int n)
{
    std::vector<QRgb> p;
    for (int i = 0; i < n; ++i) p.push_back(qRgb(i * 37 % 256, 255 - i * 11 % 256, i * 5 % 256));
    return p;
}

// The largest difference of any single colour channel over all pixels, alpha ignored; it walks a's
// size, so b must be at least as large.
int MaxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

}  // namespace

TEST(ReadBmp, UsualDepthsAndLayouts)
{
    // `two` is the 1-bit palette: index 0 black, index 1 yellow.
    const std::vector<QRgb> ramp16 = Ramp(16), ramp20 = Ramp(20), two = {qRgb(0, 0, 0), qRgb(255, 255, 0)};
    struct Case {
        const char* name;
        BmpLayout layout;
        Pixel expected;
    };
    // Expected 5-bit and 6-bit channels widened by v * 255 / max; channel value 16 becomes 16 *
    // 255 / 31 = 131.
    auto scale5 = [](int v) { return v * 255 / 31; };
    auto scale6 = [](int v) { return v * 255 / 63; };
    std::vector<Case> cases;
    {
        // A 10 x 3 checkerboard at 1 bit, bottom-up, with each 10-bit row padded to 4 bytes.
        BmpLayout s{40, 10, 3, 1, 0, 0, two, {}, PackRows(10, 3, 1, false, [](int x, int y) { return (x + y) % 2; })};
        cases.push_back({"1 bit", s, [&](int x, int y) { return two[size_t((x + y) % 2)]; }});
    }
    {
        BmpLayout s{
            40, 5, 4, 4, 0, 0, ramp16, {}, PackRows(5, 4, 4, false, [](int x, int y) { return (x + 2 * y) % 16; })};
        cases.push_back({"4 bits", s, [&](int x, int y) { return ramp16[size_t((x + 2 * y) % 16)]; }});
    }
    {
        // Only 20 palette entries, declared through colorsUsed; every index stays below 20.
        BmpLayout s{
            40, 7, 3, 8, 0, 20, ramp20, {}, PackRows(7, 3, 8, false, [](int x, int y) { return (3 * x + y) % 20; })};
        cases.push_back({"8 bits, 20 colours", s, [&](int x, int y) { return ramp20[size_t((3 * x + y) % 20)]; }});
    }
    {
        // Core header, so the palette entries are three bytes; the indices 9x + y reach 9 * 6 + 2
        // = 56.
        BmpLayout s{12, 7, 3, 8, 0, 0, Ramp(256), {}, PackRows(7, 3, 8, false, [](int x, int y) { return 9 * x + y; })};
        cases.push_back({"core header", s, [](int x, int y) { return Ramp(256)[size_t(9 * x + y)]; }});
    }
    {
        // Compression 0 at 16 bits with no masks is read as 5-5-5 with red in bits 10 to 14; x *
        // 5, y * 7 and x + y all stay under 32.
        BmpLayout s{40,
                    6,
                    5,
                    16,
                    0,
                    0,
                    {},
                    {},
                    PackRows(6, 5, 16, false, [](int x, int y) {
                      return uint32_t((x * 5) << 10 | (y * 7) << 5 | (x + y)); })};
        cases.push_back(
            {"16 bits 5-5-5", s, [&](int x, int y) { return qRgb(scale5(x * 5), scale5(y * 7), scale5(x + y)); }});
    }
    {
        // Compression 3 with three masks after the 40-byte header: 5-6-5, where y * 13 reaches 52
        // and still fits the 6-bit green.
        BmpLayout s{40, 6, 5, 16, 3, 0, {}, {0xF800, 0x07E0, 0x001F}, PackRows(6, 5, 16, false, [](int x, int y) {
                        return uint32_t((x * 5) << 11 | (y * 13) << 5 | (x + y));
                    })};
        cases.push_back({"16 bits 5-6-5 bit fields", s,
                         [&](int x, int y) { return qRgb(scale5(x * 5), scale6(y * 13), scale5(x + y)); }});
    }
    {
        // A height of -4 marks the rows as top-down, and PackRows writes them in that order.
        BmpLayout s{40,
                    9,
                    -4,
                    24,
                    0,
                    0,
                    {},
                    {},
                    PackRows(9, 4, 24, true, [](int x, int y) {
                      // The low 24 bits of a qRgb, stored little-endian, give blue, green, red in
                      // file order.
                      return uint32_t(qRgb(x * 20, y * 50, 7)) & 0xFFFFFF; })};
        cases.push_back({"24 bits top-down", s, [](int x, int y) { return qRgb(x * 20, y * 50, 7); }});
    }
    {
        // The top byte 0xAA is set but the expected pixels are opaque, so this layout's fourth
        // byte must not turn up as alpha.
        BmpLayout s{40, 3, 2, 32, 0, 0, {}, {}, PackRows(3, 2, 32, false, [](int x, int y) {
                        return 0xAA000000u | (uint32_t(qRgb(x * 90, y * 100, 200)) & 0xFFFFFF);
                    })};
        cases.push_back({"32 bits", s, [](int x, int y) { return qRgb(x * 90, y * 100, 200); }});
    }
    {
        // V5 header, unusual channel order: red in the second byte, green in the third, blue in the fourth.
        BmpLayout s{
            124, 4, 3, 32, 3, 0, {}, {0x0000FF00, 0x00FF0000, 0xFF000000}, PackRows(4, 3, 32, false, [](int x, int y) {
                // With the masks above, x * 60 lands in the second byte as red, y * 80 in the
                // third as green, and 33 in the fourth as blue.
                return uint32_t(x * 60) << 8 | uint32_t(y * 80) << 16 | 33u << 24;
            })};
        cases.push_back({"32 bits V5 bit fields", s, [](int x, int y) { return qRgb(x * 60, y * 80, 33); }});
    }
    {
        // 4 x 3, stored bottom-up: a run, an end of line, literals, an end of line, a move, a run, the end.
        const char rle[] = {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 0, 0, 0, 0, 2, 2, 0, 2, 5, 0, 1};
        // The literal of 3 is followed by a pad byte to keep codes on two-byte boundaries. Pixels
        // the codes never reach, after the early end of line and before the move, are expected to
        // be palette entry 0.
        BmpLayout s{40, 4, 3, 8, 1, 8, Ramp(8), {}, QByteArray(rle, sizeof rle)};
        const int idx[3][4] = {{0, 0, 5, 5}, {2, 3, 1, 0}, {1, 1, 1, 1}};  // top row first
        cases.push_back({"RLE8", s, [idx](int x, int y) { return Ramp(8)[size_t(idx[y][x])]; }});
    }
    {
        // 5 x 2: a run of alternating 1 and 2, an end of line, four literal nibbles 3 4 5 6 and a run of 7.
        const char rle[] = {5, 0x12, 0, 0, 0, 4, 0x34, 0x56, 1, 0x77, 0, 1};
        // Compression 2 at 4 bits; the first row coded is the bottom one, which is why it appears
        // as idx[1].
        BmpLayout s{40, 5, 2, 4, 2, 0, Ramp(16), {}, QByteArray(rle, sizeof rle)};
        const int idx[2][5] = {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}};
        cases.push_back({"RLE4", s, [idx](int x, int y) { return Ramp(16)[size_t(idx[y][x])]; }});
    }

    Files files;
    for (const Case& c : cases) {
        const QString path = files.Write("case.bmp", BuildBmp(c.layout));
        QImage image;
        // A throw counts as a failure of this case only, and the loop moves on, so one broken
        // layout does not hide the rest.
        try {
            image = platform::ReadBmp(path);
        } catch (const PictureError& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        // A negative height only means top-down; the picture is as tall as its absolute value.
        const int h = std::abs(c.layout.height);
        EXPECT_EQ(image, MakeImage(c.layout.width, h, c.expected)) << c.name;
    }
}

TEST(ReadBmp, BrokenFilesAreRejected)
{
    // 6 x 4 at 8 bits with a full palette: 8-byte rows, so the file is 14 + 40 + 1024 + 32 = 1110
    // bytes.
    const BmpLayout good{
        40, 6, 4, 8, 0, 0, Ramp(256), {}, PackRows(6, 4, 8, false, [](int x, int y) { return x + y; })};
    const QByteArray valid = BuildBmp(good);
    auto with = [&](const std::function<void(BmpLayout&)>& change) {
        BmpLayout s = good;
        change(s);
        return BuildBmp(s);
    };
    // Bytes 10 to 13 hold the pixel offset, 1078 with a zero top byte; these writes turn it into
    // 0x007FFFFF, far past the 1110-byte file.
    QByteArray badOffset = valid;
    badOffset[10] = char(0xFF);
    badOffset[11] = char(0xFF);
    badOffset[12] = char(0x7F);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"signature only", "BM"},
        {"another signature", "PK" + valid.mid(2)},
        {"pixel data one byte short", valid.left(valid.size() - 1)},
        {"colour table cut", valid.left(14 + 40 + 100)},
        {"header size 20", with([](BmpLayout& s) { s.headerSize = 20; })},
        {"7 bits", with([](BmpLayout& s) { s.bits = 7; })},
        {"no width", with([](BmpLayout& s) { s.width = 0; })},
        {"negative width", with([](BmpLayout& s) { s.width = -6; })},
        {"JPEG inside", with([](BmpLayout& s) { s.compression = 4; })},
        {"RLE8 of 24 bits", with([](BmpLayout& s) {
             // Run-length coding paired with a 24-bit depth and no palette.
             s.compression = 1;
             s.bits = 24;
             s.palette.clear();
         })},
        {"top-down RLE8", with([](BmpLayout& s) {
             s.compression = 1;
             s.height = -4;
         })},
        {"RLE8 without end", with([](BmpLayout& s) {
             s.compression = 1;
             // Two runs of 6 with an end of line between them, but no end-of-bitmap code.
             s.pixels = QByteArray("\x06\x01\x00\x00\x06\x01", 6);
         })},
        {"too large to decode", with([](BmpLayout& s) {
             // The header claims 10^10 pixels while the pixel data stays 32 bytes.
             s.width = 100000;
             s.height = 100000;
         })},
        {"pixel offset past the end", badOffset},
    };
    Files files;
    for (const auto& c : cases) {
        const QString path = files.Write("broken.bmp", c.bytes);
        EXPECT_THROW(platform::ReadBmp(path), PictureError) << c.name;
    }
    // A file that does not exist throws the same error.
    EXPECT_THROW(platform::ReadBmp(files.Path("missing.bmp")), PictureError);
}

TEST(WriteBmp, RoundTripsOddWidthsAndIsAPlainTwentyFourBitFile)
{
    // Widths 1, 5 and 7 need row padding, and 6 (18 bytes) pads to 20.
    for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(6, 2), QSize(7, 9)}) {
        const QImage image =
            MakeImage(size.width(), size.height(), [](int x, int y) { return qRgb(x * 31, y * 27, x ^ y); });
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(platform::WriteBmp(image, buffer));
        const QByteArray bytes = buffer.data();
        // 54 is the 14-byte file header plus the 40-byte info header; 24-bit output carries no
        // palette.
        const int stride = (size.width() * 3 + 3) / 4 * 4;
        EXPECT_EQ(bytes.size(), 54 + stride * size.height());
        // Byte 28 is the low byte of the bits-per-pixel field: 14 bytes of file header plus size,
        // width, height and planes.
        EXPECT_EQ(bytes[28], 24);
        Files files;
        EXPECT_EQ(platform::ReadBmp(files.Write("round.bmp", bytes)), image);
        // Qt's own reader agrees on the bottom-up layout.
        EXPECT_EQ(QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_BGR888), image);

        // A file gets the same bytes (its rows go in straight from the image), and its position
        // follows them.
        QFile file(files.Path("direct.bmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(platform::WriteBmp(image, file));
        // WriteBmp must leave the device positioned right after the bitmap, so the bytes written
        // next follow it directly.
        EXPECT_EQ(file.pos(), bytes.size());
        ASSERT_TRUE(file.write("tail", 4) == 4 && file.flush());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes + "tail");
    }
}

TEST(ReadGif, FirstFrameOnItsLogicalScreen)
{
    // Only the first frame is read, and here it is all red across the 8 x 6 screen.
    EXPECT_EQ(platform::ReadGif(kvtest::DataPath("pictures/twoframes.gif")),
              MakeImage(8, 6, [](int, int) { return qRgb(255, 0, 0); }));

    const QImage interlaced = platform::ReadGif(kvtest::DataPath("pictures/interlaced.gif"));
    // The interlaced file is checked against Qt's own GIF decoding.
    EXPECT_EQ(interlaced, QImage(kvtest::DataPath("pictures/interlaced.gif")).convertToFormat(QImage::Format_BGR888));

    // A 4 x 3 frame at (3, 2) on a 10 x 8 screen with a blue background; index 3 is transparent.
    const QRgb r = qRgb(255, 0, 0), g = qRgb(0, 255, 0), b = qRgb(0, 0, 255);
    const QRgb frame[3][4] = {{b, r, r, g}, {r, g, g, r}, {g, g, r, b}};
    // Pixels outside the frame rectangle take the blue background.
    const QImage offset = platform::ReadGif(kvtest::DataPath("pictures/offset.gif"));
    EXPECT_EQ(offset, MakeImage(10, 8, [&](int x, int y) {
                  const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
                  return inside ? frame[y - 2][x - 3] : b;
              }));
}

TEST(ReadGif, BrokenFilesAreRejected)
{
    const QByteArray valid = ReadAll(kvtest::DataPath("pictures/interlaced.gif"));
    Files files;
    for (qsizetype length :
         {qsizetype(0), qsizetype(6), qsizetype(13), qsizetype(40), valid.size() / 2, valid.size() - 3}) {
        const QString path = files.Write("cut.gif", valid.left(length));
        EXPECT_THROW(platform::ReadGif(path), PictureError) << length;
    }
    // JPEG content is refused by the GIF reader whatever the file is called.
    EXPECT_THROW(platform::ReadGif(files.Write("jpeg.gif", ReadAll(kvtest::DataPath("pictures/cmyk.jpg")))),
                 PictureError);
}

TEST(ReadJpeg, ColourSpacesAndProgressiveFiles)
{
    Files files;
    const QImage picture = MakeImage(64, 48, [](int x, int y) { return qRgb(x * 4, y * 5, 128); });

    ASSERT_TRUE(picture.save(files.Path("colour.jpg"), "JPEG", 95));
    // At quality 95 no channel may drift more than 8 from the drawn gradient.
    EXPECT_LE(MaxDifference(platform::ReadJpeg(files.Path("colour.jpg")), picture), 8);

    // A long comment segment, which the reader skips.
    QImageWriter commented(files.Path("commented.jpg"), "jpeg");
    commented.setText("Description", QString(60000, 'k'));
    commented.setQuality(95);
    ASSERT_TRUE(commented.write(picture));
    ASSERT_GT(QFileInfo(files.Path("commented.jpg")).size(), 60000);
    EXPECT_LE(MaxDifference(platform::ReadJpeg(files.Path("commented.jpg")), picture), 8);

    QImageWriter progressive(files.Path("progressive.jpg"), "jpeg");
    progressive.setProgressiveScanWrite(true);
    progressive.setQuality(95);
    ASSERT_TRUE(progressive.write(picture));
    EXPECT_LE(MaxDifference(platform::ReadJpeg(files.Path("progressive.jpg")), picture), 8);

    // Grey files come back in the same three-channel format as colour ones.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    ASSERT_TRUE(grey.save(files.Path("grey.jpg"), "JPEG", 95));
    const QImage readGrey = platform::ReadJpeg(files.Path("grey.jpg"));
    EXPECT_EQ(readGrey.format(), QImage::Format_BGR888);
    EXPECT_LE(MaxDifference(readGrey, grey.convertToFormat(QImage::Format_BGR888)), 8);

    // CMYK (Adobe, inverted) of #336699.
    const QImage cmyk = platform::ReadJpeg(kvtest::DataPath("pictures/cmyk.jpg"));
    ASSERT_EQ(cmyk.size(), QSize(16, 12));
    // The CMYK sample must land within 6 per channel of its expected colour.
    EXPECT_LE(MaxDifference(cmyk, MakeImage(16, 12, [](int, int) { return qRgb(0x33, 0x66, 0x99); })), 6);
}

TEST(ReadJpeg, ReducedScaleKeepsAQuarterMoreThanTheTargetAndReportsTheFullSize)
{
    Files files;
    ASSERT_TRUE(MakeImage(800, 600, [](int x, int y) {
                    return qRgb(x % 256, y % 256, 50);
                }).save(files.Path("big.jpg"), "JPEG"));
    struct Row {
        QSize target, decoded;
    } rows[] = {
        {{100, 75}, {200, 150}},   // 125 x 94 needed: 2/8
        {{80, 60}, {100, 75}},     // 100 x 75 needed: 1/8
        {{500, 100}, {700, 525}},  // 625 wide needed: 7/8
        {{700, 525}, {800, 600}},  // 875 needed: full size
    };
    // The reader picks the smallest eighths scale giving at least 1.25 times the target: 100 x 75
    // needs 125 x 94, which 1/8 (100 x 75) misses and 2/8 (200 x 150) covers.
    for (const Row& r : rows) {
        QSize full;
        // The callback receives the full size before decoding and returns the size the caller
        // wants.
        const QImage image = platform::ReadJpeg(files.Path("big.jpg"), &full, [&](const QSize& size) {
            EXPECT_EQ(size, QSize(800, 600));
            return r.target;
        });
        EXPECT_EQ(full, QSize(800, 600));
        EXPECT_EQ(image.size(), r.decoded) << r.target.width();
    }
}

TEST(ReadJpeg, BrokenFilesAreRejected)
{
    Files files;
    ASSERT_TRUE(MakeImage(64, 64, [](int x, int y) {
                    return qRgb(x * 4, y * 4, (x * y) % 256);
                }).save(files.Path("good.jpg"), "JPEG", 90));
    const QByteArray valid = ReadAll(files.Path("good.jpg"));
    // Claims to be 60000 x 60000: far beyond the memory a picture may take.
    QByteArray huge = valid;
    // The baseline frame marker; height and width sit 5 and 7 bytes after it, and 0xEA60 is 60000.
    const int sof = huge.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(0xEA);
    huge[sof + 6] = char(0x60);
    huge[sof + 7] = char(0xEA);
    huge[sof + 8] = char(0x60);
    // Confirms that the limit is below 60000 x 60000 x 3 bytes, so the rejection comes from the
    // size rule.
    ASSERT_GT(60000LL * 60000 * 3, platform::PictureMemoryLimit());
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"start marker only", "\xFF\xD8"},
        {"header cut", valid.left(100)},
        {"scan cut", valid.left(valid.size() * 3 / 4)},
        {"a bitmap", BuildBmp(BmpLayout{40, 2, 2, 24, 0, 0, {}, {}, QByteArray(16, '\0')})},
        {"huge", huge},
    };
    for (const auto& c : cases)
        EXPECT_THROW(platform::ReadJpeg(files.Write("broken.jpg", c.bytes)), PictureError) << c.name;
}

TEST(PictureReaders, DamagedFilesNeverCrash)
{
    // Bytes changed at random places: every reader either reads the file or throws, whole or
    // for a caller that shrinks it to a quarter of its size.
    Files files;
    ASSERT_TRUE(
        MakeImage(40, 30, [](int x, int y) { return qRgb(x * 6, y * 8, 90); }).save(files.Path("s.jpg"), "JPEG"));
    // A 6 x 4 RLE8 file: a run of 6, an end of line, a run of 3, a literal of 3 with its pad byte,
    // then the end of the bitmap.
    const BmpLayout rle{
        40, 6, 4, 8, 1, 16, Ramp(16), {}, QByteArray("\x06\x01\x00\x00\x03\x02\x00\x03\x01\x02\x03\x00\x00\x01", 14)};
    const struct {
        QByteArray bytes;
        // All three readers share this signature, so one loop drives each of them.
        QImage (*read)(const QString&, QSize*, const platform::ShrinkTarget&);
    } sources[] = {
        {ReadAll(files.Path("s.jpg")), platform::ReadJpeg},
        {ReadAll(kvtest::DataPath("pictures/interlaced.gif")), platform::ReadGif},
        {BuildBmp(rle), platform::ReadBmp},
    };
    // A caller that shrinks to a quarter, which exercises the reduced path; the default
    // ShrinkTarget reads whole.
    const platform::ShrinkTarget quarter = [](const QSize& full) { return full / 4; };
    QRandomGenerator random(7);
    int read = 0, rejected = 0;
    for (const auto& s : sources) {
        for (int round = 0; round < 150; ++round) {
            QByteArray bytes = s.bytes;
            // One to four bytes change per round, cycling with the round number.
            for (int k = 0; k < 1 + round % 4; ++k)
                bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
            const QString path = files.Write("damaged", bytes);
            for (const platform::ShrinkTarget& shrinkTo : {platform::ShrinkTarget(), quarter}) {
                try {
                    s.read(path, nullptr, shrinkTo);
                    ++read;
                } catch (const PictureError&) {
                    ++rejected;
                }
            }
        }
    }
    // 3 sources x 150 rounds x 2 targets = 900: every read either returned or threw PictureError,
    // with nothing else escaping.
    EXPECT_EQ(read + rejected, 900);
    EXPECT_GT(rejected, 0);
}

TEST(ReadBmp, RunsPastTheRowEndCostNoMoreThanTheirBytes)
{
    // A 1x1 RLE8 picture followed by 17 MB of runs of 255 pixels: each run is cut at the row end,
    // so reading costs about what reading as many plain pixel bytes does, not a loop per pixel.
    const QByteArray runs = kvtest::FuzzInputBytes("regression/bmp/bmp-rle8-run-past-row.bmp.gz", 1);
    // Over 16 MiB of runs behind a 1 x 1 picture.
    ASSERT_GT(runs.size(), 16 << 20);
    // 2400 x 2400 x 3 = 17,280,000 bytes of pixels, plus 54 of header.
    const int side = 2400;  // a plain 24-bit picture of about the same size
    const QByteArray plain = [&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(platform::WriteBmp(QImage(side, side, QImage::Format_BGR888), buffer));
        return buffer.data();
    }();
    Files files;
    const QString runsPath = files.Write("runs.bmp", runs);
    const QString plainPath = files.Write("plain.bmp", plain);
    auto cpuOf = [](const QString& path) {
        const double start = kvtest::ProcessCpuSeconds();
        const QImage image = platform::ReadBmp(path);
        EXPECT_FALSE(image.isNull());
        return kvtest::ProcessCpuSeconds() - start;
    };
    const double plainCpu = cpuOf(plainPath);
    const double runsCpu = cpuOf(runsPath);
    // Ten times the plain read, with 0.1 s of slack so short timings on a fast machine do not
    // fail.
    EXPECT_LT(runsCpu, 10 * plainCpu + 0.1) << "runs " << runsCpu << " s, plain " << plainCpu << " s";
    // All those runs still yield only the single pixel.
    EXPECT_EQ(platform::ReadBmp(runsPath).size(), QSize(1, 1));
}

namespace {

// Ramps, stripes at a slant and a disc: detail at several scales, with sharp edges.
QRgb PatternAt(int x, int y)
{
    // Stripes 23 wide along x + 2y, and a disc of radius 260 centred at (500, 380). Red ramps over
    // 1300 columns, and green over 900 rows except 230 inside the disc.
    const bool stripe = (x + 2 * y) / 23 % 2;
    const bool disc = (x - 500) * (x - 500) + (y - 380) * (y - 380) < 260 * 260;
    return qRgb(x * 255 / 1300, disc ? 230 : y * 255 / 900, stripe ? 200 : 40);
}

// The pattern in 256 colours: 3 bits of red, 3 of green, 2 of blue.
std::vector<QRgb> Palette332()
{
    std::vector<QRgb> p;
    // The index holds bits rrrgggbb; each field is scaled to 0..255, so index 255 is white and
    // index 0 black.
    for (int i = 0; i < 256; ++i) p.push_back(qRgb((i >> 5) * 255 / 7, (i >> 2 & 7) * 255 / 7, (i & 3) * 255 / 3));
    return p;
}
uint8_t IndexAt(int x, int y)
{
    const QRgb c = PatternAt(x, y);
    // Keeps the top 3 bits of red and green and the top 2 of blue, which matches Palette332; a
    // green of 230 becomes field 7.
    return uint8_t((qRed(c) >> 5) << 5 | (qGreen(c) >> 5) << 2 | qBlue(c) >> 6);
}

// Each row's indices as runs of up to 255 equal ones, bottom-up.
QByteArray Rle8Rows(int w, int h)
{
    QByteArray data;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w;) {
            // Runs stop at 255 because the count is one byte; every pixel goes out as part of a
            // run, never as a literal.
            int n = 1;
            while (x + n < w && n < 255 && IndexAt(x + n, y) == IndexAt(x, y)) ++n;
            data.append(char(n));
            data.append(char(IndexAt(x, y)));
            x += n;
        }
        // End of line after each row, written from the bottom row up.
        data.append(2, '\0');
    }
    // End of bitmap after the last row.
    data.append('\0');
    data.append('\1');
    return data;
}

// A GIF of the pattern's indices in a frame of the given rectangle on a screen of the given size,
// whose background is colour 0.
void WriteGif(const QString& path, const QSize& screen, const QRect& frame, bool interlaced)
{
    // A failed ASSERT here leaves only this helper; the calling test goes on and fails at its
    // later checks.
    ASSERT_TRUE(kvtest::WriteIndexedGif(path, screen, frame, interlaced, Palette332(), IndexAt));
}

}  // namespace

TEST(PictureReaders, ReducedReadsAverageBlocksWhileReading)
{
    Files files;
    const QSize full(1200, 810);
    const std::vector<QRgb> palette = Palette332();
    const QString rgb24 = files.Path("rgb24.bmp");
    {
        QFile f(rgb24);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // WriteBmp gives the plain 24-bit bottom-up case.
        ASSERT_TRUE(platform::WriteBmp(MakeImage(full.width(), full.height(), PatternAt), f));
    }
    // A negative height makes this one top-down, at 32 bits.
    const QString topDown = files.Write(
        "topdown.bmp", BuildBmp({40,
                                 full.width(),
                                 -full.height(),
                                 32,
                                 0,
                                 0,
                                 {},
                                 {},
                                 PackRows(full.width(), full.height(), 32, true,
                                          [](int x, int y) { return uint32_t(PatternAt(x, y) & 0xFFFFFF); })}));
    const QString pal8 = files.Write("pal8.bmp", BuildBmp({40,
                                                           full.width(),
                                                           full.height(),
                                                           8,
                                                           0,
                                                           0,
                                                           palette,
                                                           {},
                                                           PackRows(full.width(), full.height(), 8, false, IndexAt)}));
    const QString rle8 = files.Write(
        "rle8.bmp",
        BuildBmp({40, full.width(), full.height(), 8, 1, 0, palette, {}, Rle8Rows(full.width(), full.height())}));
    const QString gif = files.Path("plain.gif"), interlaced = files.Path("interlaced.gif");
    const QString framed = files.Path("framed.gif");
    WriteGif(gif, full, QRect(QPoint(), full), false);
    WriteGif(interlaced, full, QRect(QPoint(), full), true);
    WriteGif(framed, full, QRect(150, 100, 900, 600), true);  // background above, below and beside

    struct Case {
        const char* name;
        QString path;
        QSize target;
        QSize reduced;
    } cases[] = {
        // 375 x 250 needed: blocks of 3
        {"24 bits", rgb24, {300, 200}, {400, 270}},
        {"32 bits top-down", topDown, {300, 200}, {400, 270}},
        {"8 bits", pal8, {300, 200}, {400, 270}},
        {"RLE8", rle8, {300, 200}, {400, 270}},
        {"RLE8, narrow target", rle8, {100, 300}, {600, 405}},  // the height needs 375: blocks of 2
        {"GIF", gif, {192, 129}, {240, 162}},                   // 240 x 162 needed: blocks of 5
        {"interlaced GIF", interlaced, {300, 200}, {400, 270}},
        {"interlaced GIF in a frame", framed, {300, 200}, {400, 270}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read with no callback: the full 1200 x 810 picture.
        const QImage whole = platform::ReadPictureFile(c.path);
        ASSERT_EQ(whole.size(), full);
        QSize fullSize;
        const QImage reduced = platform::ReadPictureFile(c.path, &fullSize, [&](const QSize& size) {
            EXPECT_EQ(size, full);
            return c.target;
        });
        EXPECT_EQ(fullSize, full);
        ASSERT_EQ(reduced.size(), c.reduced);
        EXPECT_EQ(reduced.format(), QImage::Format_BGR888);
        // The reference is Qt's smooth scaling of the whole picture, which block averaging must
        // match above 45 dB.
        const QImage expected = whole.scaled(c.reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_BGR888);
        EXPECT_GT(kvtest::Psnr(reduced, expected), 45);

        // A target the picture fits in reads it whole, as without one.
        EXPECT_EQ(platform::ReadPictureFile(c.path, &fullSize, [&](const QSize&) { return full; }), whole);
    }

    // 300 x 200 needed: blocks of 4, and the last row of blocks averages the last two rows.
    const QImage whole = platform::ReadBmp(rgb24);
    const QImage reduced = platform::ReadBmp(rgb24, nullptr, [](const QSize&) { return QSize(240, 160); });
    // 240 x 160 needs 300 x 200, so blocks of 4; 810 rows give 202 full blocks plus one of the
    // last 2 rows, so 203.
    ASSERT_EQ(reduced.size(), QSize(300, 203));
    auto shrunk = [&](const QRect& part, const QSize& size) {
        return whole.copy(part).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    // The full blocks against the top 808 rows scaled, then the short last block against the last
    // two rows on their own.
    EXPECT_GT(kvtest::Psnr(reduced.copy(0, 0, 300, 202), shrunk({0, 0, 1200, 808}, {300, 202})), 45);
    EXPECT_GT(kvtest::Psnr(reduced.copy(0, 202, 300, 1), shrunk({0, 808, 1200, 2}, {300, 1})), 45);
}

TEST(PictureReaders, PicturesTooLargeToReadWholeAreReadReduced)
{
    // 3000 x 2000 pictures take 18 MB read whole, over a limit of 8 MB; read for a caller that
    // shrinks them to 600 x 400 they take blocks of 4, 750 x 500 pixels.
    Files files;
    // 3000 x 2000 x 3 = 18,000,000 bytes read whole.
    const QSize full(3000, 2000);
    const QString bmp = files.Write("big.bmp", BuildBmp({40,
                                                         full.width(),
                                                         full.height(),
                                                         8,
                                                         0,
                                                         0,
                                                         Palette332(),
                                                         {},
                                                         PackRows(full.width(), full.height(), 8, false, IndexAt)}));
    const QString gif = files.Path("big.gif");
    WriteGif(gif, full, QRect(QPoint(), full), true);
    // Sets the picture memory limit to 8 MB.
    const kvtest::PictureMemoryMb limit(8);
    for (const QString& path : {bmp, gif}) {
        SCOPED_TRACE(path.toStdString());
        // The whole read is refused with the more specific PictureTooLarge.
        EXPECT_THROW(platform::ReadPictureFile(path), platform::PictureTooLarge);
        QSize fullSize;
        // 600 x 400 needs 750 x 500, which 3000 / 4 and 2000 / 4 give exactly.
        const QImage reduced = platform::ReadPictureFile(path, &fullSize, [](const QSize&) { return QSize(600, 400); });
        EXPECT_EQ(fullSize, full);
        // Block (125, 95) averages pixels 500 to 503 by 380 to 383 at the disc centre, where green
        // 230 maps through palette field 7 to 7 * 255 / 7 = 255.
        EXPECT_EQ(reduced.size(), QSize(750, 500));
        // The reduced picture is still the pattern: a block inside the disc is its green.
        EXPECT_EQ(qGreen(reduced.pixel(125, 95)), 255);
    }
    // A reduced read still goes through every pixel: a full size over 16 times the limit is too
    // large even when the reduced picture would fit.
    const kvtest::PictureMemoryMb tiny(1);
    // With 1 MB, 18 MB is more than 16 x 1 MiB, so even a 60 x 40 target is refused.
    for (const QString& path : {bmp, gif})
        EXPECT_THROW(platform::ReadPictureFile(path, nullptr, [](const QSize&) { return QSize(60, 40); }),
                     platform::PictureTooLarge);
}
