#include "platform/picture/ParallelJpeg.h"
#include "platform/picture/PictureFiles.h"
#include "support/LibjpegDecode.h"
#include "support/Psnr.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

using kvtest::DecodeWithLibjpeg;
using kvtest::MakeImage;
using platform::ParallelJpeg;

namespace {

// How a test picture is written with libjpeg.
struct Encoding {
    int h = 2, v = 2;  // the luma sampling factors (the chroma ones are 1)
    bool grey = false;
    int restartMcus = 0;
    bool separateScans = false;  // one sequential scan a component
    bool arithmetic = false;
    int quality = 90;
};

// libjpeg's compressor into memory: `write` sets it up and writes the picture.
template <class Write>
QByteArray Compress(const Write& write)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &memory, &size);
    write(c);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char*>(memory), int(size));
    std::free(memory);
    return bytes;
}

QByteArray Encode(const QImage& picture, const Encoding& e)
{
    return Compress([&](jpeg_compress_struct& c) {
        c.image_width = JDIMENSION(picture.width());
        c.image_height = JDIMENSION(picture.height());
        c.input_components = e.grey ? 1 : 3;
        c.in_color_space = e.grey ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, e.quality, TRUE);
        if (!e.grey) {
            c.comp_info[0].h_samp_factor = e.h;
            c.comp_info[0].v_samp_factor = e.v;
        }
        c.restart_interval = unsigned(e.restartMcus);
        c.arith_code = e.arithmetic;
        static jpeg_scan_info scans[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
        if (e.separateScans) {
            c.scan_info = scans;
            c.num_scans = 3;
        }
        jpeg_start_compress(&c, TRUE);
        const QImage rows = picture.convertToFormat(e.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = const_cast<uchar*>(rows.constScanLine(int(c.next_scanline)));
            jpeg_write_scanlines(&c, &row, 1);
        }
    });
}

std::vector<uint8_t> Bytes(const QByteArray& b)
{
    return std::vector<uint8_t>(b.begin(), b.end());
}

std::vector<uint8_t> FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? Bytes(file.readAll()) : std::vector<uint8_t>();
}

QImage DecodeInParallel(const QByteArray& bytes, int eighths, int pieces)
{
    ParallelJpeg jpeg(Bytes(bytes));
    if (!jpeg.ReadHeaders())
        return QImage();
    return jpeg.Decode(eighths, pieces);
}

// The same coefficients in a progressive file: the scans of the script (libjpeg's usual
// progression when there is none), with a restart every so many MCUs.
QByteArray Progressive(const QByteArray& baseline, const std::vector<jpeg_scan_info>& script = {}, int restartMcus = 0)
{
    kvtest::LibjpegReader reader(baseline);
    jpeg_decompress_struct& in = reader.d;
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
    const QByteArray bytes = Compress([&](jpeg_compress_struct& out) {
        jpeg_copy_critical_parameters(&in, &out);
        if (script.empty()) {
            jpeg_simple_progression(&out);
        } else {
            out.scan_info = script.data();
            out.num_scans = int(script.size());
        }
        out.restart_interval = unsigned(restartMcus);
        jpeg_write_coefficients(&out, coefficients);
    });
    jpeg_finish_decompress(&in);
    return bytes;
}

// Gradients, grain and hard edges, so that every frequency has something to carry.
QImage Detailed(int w, int h, quint32 seed = 3)
{
    QRandomGenerator random(seed);
    return MakeImage(w, h, [&](int x, int y) {
        const int grain = int(random.bounded(30)) - 15;
        auto clamp = [](int v) { return std::max(0, std::min(255, v)); };
        if ((x / 23 + y / 31) % 4 == 0)
            return qRgb(clamp(230 + grain), clamp(40 + grain), 60);
        return qRgb(clamp(x * 255 / w + grain), clamp(y * 255 / h + grain),
                    clamp(int(128 + 90 * std::sin(x / 9.0) * std::cos(y / 7.0)) + grain));
    });
}

}  // namespace

TEST(ParallelJpeg, DecodesAsWellAsLibjpegAtEveryScaleAndSamplingAndPiecesDecodeAlike)
{
    // Odd sizes leave partial MCUs at the right and bottom edges.
    const QImage picture = Detailed(203, 157);
    const struct {
        const char* name;
        Encoding encoding;
        bool squareChroma;  // chroma blocks cover a square of luma blocks (or there is none)
    } kinds[] = {
        {"4:2:0", {2, 2}, true},
        {"4:2:2", {2, 1}, false},
        {"4:4:0", {1, 2}, false},
        {"4:4:4", {1, 1}, true},
        {"grey", {1, 1, true}, true},
        {"restart every MCU", {2, 2, false, 1}, true},
        {"restart every 7 MCUs", {2, 2, false, 7}, true},
        {"restart every 7 MCUs, 4:2:2", {2, 1, false, 7}, false},
    };
    for (const auto& kind : kinds) {
        const QByteArray bytes = Encode(picture, kind.encoding);
        const QImage full = DecodeWithLibjpeg(bytes, 8);
        for (int eighths = 1; eighths <= 7; ++eighths) {
            SCOPED_TRACE(testing::Message() << kind.name << " at " << eighths << "/8");
            const QImage libjpeg = DecodeWithLibjpeg(bytes, eighths);
            const QImage whole = DecodeInParallel(bytes, eighths, 1);
            ASSERT_FALSE(whole.isNull());
            ASSERT_EQ(whole.format(), QImage::Format_BGR888);
            ASSERT_EQ(whole.size(), libjpeg.size());
            // As close to the full picture shrunk as libjpeg's own reduced decoding is.
            const QImage shrunk = full.scaled(whole.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_GT(kvtest::Psnr(whole, shrunk), kvtest::Psnr(libjpeg, shrunk) - 1.0);
            // Where libjpeg transforms the same way (odd scales, no upsampling), the same picture.
            if (kind.squareChroma && eighths % 2 == 1 && eighths > 1)
                EXPECT_GT(kvtest::Psnr(whole, libjpeg), 45.0);
            // Cut into pieces that must find their footing from guessed starts.
            for (const int pieces : {2, 5, 16})
                EXPECT_EQ(DecodeInParallel(bytes, eighths, pieces), whole) << pieces << " pieces";
        }
    }
}

TEST(ParallelJpeg, ProgressiveFilesDecodeExactlyAsTheSameCoefficientsInOneScan)
{
    const QImage picture = Detailed(203, 157, 4);
    // DC per component at two bits then refined; AC in three bands, each to two bits and then
    // refined twice; the chroma AC in one band at full precision.
    const std::vector<jpeg_scan_info> refined = {
        {1, {0}, 0, 0, 0, 2},  {1, {1}, 0, 0, 0, 2},   {1, {2}, 0, 0, 0, 2},       {1, {0}, 1, 2, 0, 2},
        {1, {0}, 3, 9, 0, 2},  {1, {0}, 10, 63, 0, 2}, {3, {0, 1, 2}, 0, 0, 2, 1}, {1, {0}, 1, 63, 2, 1},
        {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0},  {3, {0, 1, 2}, 0, 0, 1, 0}, {1, {0}, 1, 63, 1, 0},
    };
    // Spectral selection alone, the bands of the luma out of order.
    const std::vector<jpeg_scan_info> bands = {
        {3, {0, 1, 2}, 0, 0, 0, 0}, {1, {0}, 6, 63, 0, 0}, {1, {2}, 1, 63, 0, 0},
        {1, {0}, 1, 5, 0, 0},       {1, {1}, 1, 63, 0, 0},
    };
    const struct {
        const char* name;
        Encoding encoding;
        std::vector<jpeg_scan_info> script;
        int restartMcus;
    } kinds[] = {
        {"4:2:0", {2, 2}, {}, 0},
        {"4:2:2", {2, 1}, {}, 0},
        {"4:4:4", {1, 1}, {}, 0},
        {"grey", {1, 1, true}, {}, 0},
        {"4:2:0, restart every MCU", {2, 2}, {}, 1},
        {"4:2:2, restart every 7 MCUs", {2, 1}, {}, 7},
        {"4:2:0, refined in many scans", {2, 2}, refined, 0},
        {"4:4:4, refined in many scans, restart every 5 MCUs", {1, 1}, refined, 5},
        {"4:2:0, bands", {2, 2}, bands, 0},
    };
    for (const auto& kind : kinds) {
        const QByteArray baseline = Encode(picture, kind.encoding);
        const QByteArray progressive = Progressive(baseline, kind.script, kind.restartMcus);
        for (int eighths = 1; eighths <= 7; ++eighths) {
            SCOPED_TRACE(testing::Message() << kind.name << " at " << eighths << "/8");
            const QImage expected = DecodeInParallel(baseline, eighths, 1);
            ASSERT_FALSE(expected.isNull());
            const QImage decoded = DecodeInParallel(progressive, eighths, 0);
            ASSERT_FALSE(decoded.isNull());
            // The baseline decoding is held against libjpeg's above.
            EXPECT_EQ(decoded, expected);
            EXPECT_EQ(decoded.size(), DecodeWithLibjpeg(progressive, eighths).size());
        }
    }
}

TEST(ParallelJpeg, ManyMcusAreSharedOutInChunksThatDecodeAlike)
{
    // 138 x 88 MCUs: the real decoding is cut within each piece as well. The coded data (over
    // 400 KB) is enough for AC codes to be moved past two at a time.
    const QByteArray bytes = Encode(Detailed(1100, 700, 5), {1, 1});
    const QImage libjpeg = DecodeWithLibjpeg(bytes, 3);
    const QImage whole = DecodeInParallel(bytes, 3, 1);
    ASSERT_EQ(whole.size(), libjpeg.size());
    EXPECT_GT(kvtest::Psnr(whole, libjpeg), 45.0);
    for (const int pieces : {2, 3, 7}) EXPECT_EQ(DecodeInParallel(bytes, 3, pieces), whole) << pieces << " pieces";
}

TEST(ParallelJpeg, FlatAreasKeepTheirExactColour)
{
    const QImage picture =
        MakeImage(96, 64, [](int x, int) { return x < 48 ? qRgb(200, 30, 90) : qRgb(10, 240, 128); });
    const QImage decoded = DecodeInParallel(Encode(picture, {2, 2, false, 0, false, false, 100}), 4, 2);
    ASSERT_EQ(decoded.size(), QSize(48, 32));
    // Away from the edge between the two colours.
    const QRgb left = decoded.pixel(8, 16), right = decoded.pixel(40, 16);
    EXPECT_LE(std::abs(qRed(left) - 200) + std::abs(qGreen(left) - 30) + std::abs(qBlue(left) - 90), 3);
    EXPECT_LE(std::abs(qRed(right) - 10) + std::abs(qGreen(right) - 240) + std::abs(qBlue(right) - 128), 3);
}

TEST(ParallelJpeg, LeavesOtherKindsOfFileToLibjpeg)
{
    const QImage picture = Detailed(64, 48);
    const struct {
        const char* name;
        Encoding encoding;
    } kinds[] = {
        {"one scan a component", {2, 2, false, 0, true}},
        {"arithmetic coding", {2, 2, false, 0, false, true}},
        {"4:1:1", {4, 1}},
    };
    for (const auto& kind : kinds) {
        ParallelJpeg jpeg(Bytes(Encode(picture, kind.encoding)));
        EXPECT_FALSE(jpeg.ReadHeaders()) << kind.name;
    }
    std::vector<uint8_t> cmykFile = FileBytes(kvtest::DataPath("pictures/cmyk.jpg"));
    ASSERT_FALSE(cmykFile.empty());
    ParallelJpeg cmyk(std::move(cmykFile));
    EXPECT_FALSE(cmyk.ReadHeaders());
    ParallelJpeg notJpeg(Bytes(QByteArray("BM\x10\x00\x00\x00", 6)));
    EXPECT_FALSE(notJpeg.ReadHeaders());
}

TEST(ParallelJpeg, GivesUpOnDataThatEndsWithoutAMarker)
{
    const QByteArray bytes = Encode(Detailed(120, 90), {});
    for (const qsizetype cut : {bytes.size() - 2, bytes.size() * 3 / 4}) {
        ParallelJpeg jpeg(Bytes(bytes.left(cut)));
        ASSERT_TRUE(jpeg.ReadHeaders());
        EXPECT_TRUE(jpeg.Decode(3, 2).isNull()) << cut;
    }
    // A progressive file's scans are all read at first: one cut anywhere is refused there.
    const QByteArray progressive = Progressive(bytes);
    for (const qsizetype cut : {progressive.size() - 2, progressive.size() * 3 / 4, progressive.size() / 3}) {
        ParallelJpeg jpeg(Bytes(progressive.left(cut)));
        EXPECT_FALSE(jpeg.ReadHeaders()) << cut;
    }
}

TEST(ParallelJpeg, DamagedDataIsDecodedOrRefusedWithoutCrashing)
{
    const QByteArray valid = Encode(Detailed(160, 120, 9), {2, 2, false, 0});
    const QByteArray restarted = Encode(Detailed(160, 120, 9), {2, 2, false, 3});
    QRandomGenerator random(11);
    int decoded = 0, refused = 0;
    for (const QByteArray& source : {valid, restarted, Progressive(valid), Progressive(restarted, {}, 2)}) {
        for (int round = 0; round < 200; ++round) {
            QByteArray bytes = source;
            for (int k = 0; k < 1 + round % 5; ++k)
                bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
            ParallelJpeg jpeg(Bytes(bytes));
            if (!jpeg.ReadHeaders()) {
                ++refused;
                continue;
            }
            const QImage image = jpeg.Decode(int(1 + round % 7), int(1 + round % 6));
            image.isNull() ? ++refused : ++decoded;
        }
    }
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

TEST(ReadJpeg, ShrunkPicturesOfTheUsualKindMatchTheLibjpegDecode)
{
    // Through the file reader: the parallel decoder takes the file, the size is what libjpeg
    // gives and so is the picture, closely.
    QTemporaryDir dir;
    const QByteArray bytes = Encode(Detailed(1200, 900), {});
    const QString path = dir.filePath("big.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QSize full;
    const QImage image = platform::ReadJpeg(path, &full, [](const QSize&) { return QSize(400, 300); });
    EXPECT_EQ(full, QSize(1200, 900));
    const QImage reference = DecodeWithLibjpeg(bytes, 4);  // 500 x 375 covers 1.25 x 400 x 300
    ASSERT_EQ(image.size(), reference.size());
    EXPECT_GT(kvtest::Psnr(image, reference), 36.0);
}

TEST(ReadJpeg, ProgressiveFilesAreDecodedInParallelWhenTheirCoefficientsFitTheMemoryLimit)
{
    QTemporaryDir dir;
    const QByteArray bytes = Progressive(Encode(Detailed(1200, 900), {}));
    const QString path = dir.filePath("progressive.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const auto shrink = [](const QSize&) { return QSize(400, 300); };  // read at 4/8: 600 x 450

    ParallelJpeg jpeg(Bytes(bytes));
    ASSERT_TRUE(jpeg.ReadHeaders());
    // 4:2:0 in 75 x 57 MCUs: 150 x 114 luma blocks keeping 4 x 4 values, 75 x 57 blocks of each
    // chroma keeping all 64, each with 8 bytes of zero bits.
    EXPECT_EQ(jpeg.WorkBytes(4), 150 * 114 * (2 * 16 + 8) + 2 * 75 * 57 * (2 * 64 + 8));
    const QImage parallel = jpeg.Decode(4);
    ASSERT_EQ(parallel.size(), QSize(600, 450));
    const QImage libjpeg = DecodeWithLibjpeg(bytes, 4);
    ASSERT_NE(parallel, libjpeg);  // the two transform alike, not to the bit

    EXPECT_EQ(platform::ReadJpeg(path, nullptr, shrink), parallel);
    // 1 MiB holds the picture (810,000 bytes) but not the coefficients as well: libjpeg reads it.
    const kvtest::PictureMemoryMb limit(1);
    EXPECT_EQ(platform::ReadJpeg(path, nullptr, shrink), libjpeg);
}

TEST(ParallelJpeg, GuessingGivesUpBeforeItCostsMoreThanDecoding)
{
    // Coded data where every guessed start fails only in the last block of its MCU: trying every
    // bit would cost many decodes of the whole file. The decoder gives the file to libjpeg after
    // about one decode's worth of guessing.
    const QByteArray bytes = kvtest::FuzzInputBytes("regression/parallel_jpeg/slow-guess-1024.jpg.gz", 1);
    ASSERT_GT(bytes.size(), 500000);
    double libjpegCpu = kvtest::ProcessCpuSeconds();
    const QImage reference = DecodeWithLibjpeg(bytes, 2);
    libjpegCpu = kvtest::ProcessCpuSeconds() - libjpegCpu;
    ASSERT_FALSE(reference.isNull());

    for (const int pieces : {2, 8, 24}) {
        ParallelJpeg jpeg(Bytes(bytes));
        ASSERT_TRUE(jpeg.ReadHeaders());
        const double start = kvtest::ProcessCpuSeconds();
        const QImage image = jpeg.Decode(2, pieces);
        const double cpu = kvtest::ProcessCpuSeconds() - start;
        EXPECT_TRUE(image.isNull() || image.size() == reference.size()) << pieces;
        EXPECT_LT(cpu, 4 * libjpegCpu + 0.1) << pieces << " pieces: " << cpu << " s, libjpeg " << libjpegCpu << " s";
    }
}
