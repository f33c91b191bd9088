// The frame size read from Flash movie headers.
#include "platform/KvError.h"
#include "saver/FlashInfo.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using kvtest::DataBytes;

// Packs a frame rectangle as movies store it: Nbits, then Xmin, Xmax, Ymin, Ymax, most significant
// bit first, padded with zero bits to 17 bytes.
QByteArray Rect(int nbits, uint32_t xmin, uint32_t xmax, uint32_t ymin, uint32_t ymax)
{
    // Bits are written from pos 0 onwards into 17 zero bytes, so the rectangle's unused tail stays
    // zero. For example, Rect(5, 0, 30, 0, 30) uses 5 + 4 × 5 = 25 bits, which touches only the
    // first four bytes.
    QByteArray out(17, '\0');
    int pos = 0;
    auto put = [&](uint32_t value, int count) {
        // Writes the low count bits of value, most significant first. A set bit at position pos is
        // ORed into byte pos / 8 under the mask 0x80 >> (pos % 8), so bit 0 is 0x80 of the first
        // byte.
        for (int i = count - 1; i >= 0; --i, ++pos) {
            if ((value >> i) & 1)
                out[pos / 8] = static_cast<char>(out[pos / 8] | (0x80 >> (pos % 8)));
        }
    };
    // Only the low 5 bits of nbits are stored, so the cases keep nbits at 31 or below. 18 bits
    // hold 8193 × 20 = 163 860, which is below 2^18 = 262 144.
    put(nbits, 5);
    for (uint32_t v : {xmin, xmax, ymin, ymax}) put(v, nbits);
    return out;
}

class FlashInfoTest : public ::testing::Test {
protected:
    QString Write(const QByteArray& content)
    {
        // The counter gives each call a fresh name (movie1.swf, movie2.swf, …) in the fixture's
        // temporary directory, so writes in one test never overwrite each other.
        const QString path = dir.filePath(QString("movie%1.swf").arg(++count));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
    int count = 0;
    TFlashInfo info;
};

struct SizeCase {
    const char* name;
    QByteArray header;
    int nbits, width, height;
};

class FlashInfoSizes : public FlashInfoTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FlashInfoSizes, ReadsTheFrameSize)
{
    const SizeCase& c = GetParam();
    // The case's rectangle bytes follow the 8-byte prefix, then 40 bytes of 0x40 filler. The
    // filler means a rectangle shorter than 17 bytes still leaves enough bytes to read.
    const QString path = Write(QByteArray("FWS\x06\x00\x10\x00\x00", 8) + c.header + QByteArray(40, '\x40'));
    const QByteArray header = info.ReadHeader(path);
    ASSERT_EQ(header.size(), 17);
    // The returned header is the 17 bytes after the prefix. The 9-byte "classic" case is completed
    // by the filler, which is why the expectation pads it with 0x40.
    EXPECT_EQ(header, c.header.left(17).leftJustified(17, '\x40'));
    EXPECT_EQ(info.GetNBits(header), c.nbits);
    EXPECT_EQ(info.GetWidth(header), c.width);
    EXPECT_EQ(info.GetHeight(header), c.height);
}

// Width is Xmax / 20 and height is Ymax / 20, with Xmin ignored. Classic gives 11000 / 20 = 550,
// thirty_twips gives 30 / 20 = 1 after integer division, xmin_ignored gives 2000 / 20 = 100 and
// 1000 / 20 = 50, and widest gives 8192.
INSTANTIATE_TEST_SUITE_P(Headers, FlashInfoSizes,
                         ::testing::Values(
                             // Nbits 15, Xmin 0, Xmax 11000, Ymin 0, Ymax 8000 twips.
                             SizeCase{"classic", QByteArray("\x78\x00\x05\x5F\x00\x00\x0F\xA0\x00", 9), 15, 550, 400},
                             SizeCase{"nbits0", QByteArray(17, '\0'), 0, 0, 0},
                             SizeCase{"thirty_twips", Rect(5, 0, 30, 0, 30), 5, 1, 1},
                             SizeCase{"xmin_ignored", Rect(12, 400, 2000, 100, 1000), 12, 100, 50},
                             SizeCase{"widest", Rect(18, 0, 8192 * 20, 0, 20), 18, 8192, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

// The same 200 × 100 movie is stored plain and in the zlib and lzma files, so ReadHeader must
// unpack the compressed forms before it reads the rectangle.
TEST_F(FlashInfoTest, CompressedMoviesGiveTheSameSizeAsTheUncompressedOne)
{
    for (const char* name : {"second.swf", "second-zlib.swf", "second-lzma.swf"}) {
        const QByteArray header = info.ReadHeader(kvtest::DataPath(QString("swf/") + name));
        EXPECT_EQ(info.GetWidth(header), 200) << name;
        EXPECT_EQ(info.GetHeight(header), 100) << name;
    }
    const QByteArray large = info.ReadHeader(kvtest::DataPath("swf/large.swf"));
    EXPECT_EQ(info.GetWidth(large), 550);
    EXPECT_EQ(info.GetHeight(large), 400);
}

struct FailCase {
    const char* name;
    // The content is held as a function, so the bytes of each case, including those read from data
    // files, are built only when that case runs.
    std::function<QByteArray()> content;
};

class FlashInfoFailures : public FlashInfoTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FlashInfoFailures, RaiseTheReadError)
{
    const QString path = Write(GetParam().content());
    // Every failing input must throw KvError with exactly this message, and returning normally
    // fails the test.
    try {
        info.ReadHeader(path);
        FAIL() << "no error";
    } catch (const KvError& e) {
        EXPECT_EQ(e.message(), "Stream read error");
    }
}

// The failures are: one byte short of 17, an empty file, all-ones bits (nbits 31), a width of 8193
// that is one above the accepted 8192, zlib and lzma files cut short, and a compressed-signature
// prefix followed by filler.
INSTANTIATE_TEST_SUITE_P(
    Files, FlashInfoFailures,
    ::testing::Values(
        FailCase{"sixteen_bytes", [] { return QByteArray("FWS\x06\0\0\0\0", 8) + QByteArray(16, '\x10'); }},
        FailCase{"empty", [] { return QByteArray(); }},
        // The bytes at offset 8 of a compressed movie taken as they stand: 107 374 182 pixels wide.
        FailCase{"absurd", [] { return QByteArray("FWS\x06\0\0\0\0", 8) + QByteArray(17, '\xFF'); }},
        FailCase{"wider_than_any", [] { return QByteArray("FWS\x06\0\0\0\0", 8) + Rect(18, 0, 8193 * 20, 0, 20); }},
        FailCase{"zlib_cut", [] { return DataBytes("swf/second-zlib.swf").left(12); }},
        FailCase{"lzma_cut", [] { return DataBytes("swf/second-lzma.swf").left(18); }},
        FailCase{"zlib_garbage", [] { return QByteArray("CWS\x06\0\0\0\0", 8) + QByteArray(40, '\x55'); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FlashInfoTest, AMissingFileCannotBeOpened)
{
    try {
        info.ReadHeader(dir.filePath("missing.swf"));
        FAIL() << "no error";
    } catch (const KvError& e) {
        // Only the prefix, with the path in quotes, is fixed; whatever follows ". " is not
        // checked.
        EXPECT_TRUE(e.message().startsWith("Cannot open file \"" + dir.filePath("missing.swf") + "\". "))
            << e.message().toStdString();
    }
}

TEST_F(FlashInfoTest, BitHelpers)
{
    // IsBitSet and SetBit count bits from the least significant end: SetBit(5, 1) is 5 | 2 = 7,
    // and SetBit(4, 2) leaves 4 unchanged. GetBit counts from the most significant bit of the
    // first byte, so in 0x78 bits 1 to 4 are set.
    EXPECT_TRUE(info.IsBitSet(0x80, 7));
    EXPECT_FALSE(info.IsBitSet(0x80, 6));
    EXPECT_TRUE(info.IsBitSet(0x01, 0));
    EXPECT_EQ(info.SetBit(0, 31), 0x80000000u);
    EXPECT_EQ(info.SetBit(5, 1), 7u);
    EXPECT_EQ(info.SetBit(4, 2), 4u);
    const QByteArray header("\x78\x00", 2);  // 0111 1000
    EXPECT_FALSE(info.GetBit(header, 0));
    EXPECT_TRUE(info.GetBit(header, 1));
    EXPECT_TRUE(info.GetBit(header, 4));
    EXPECT_FALSE(info.GetBit(header, 5));
}

}  // namespace
