// Reading Flash movies and the copy the player gets.
#include "platform/flash/SwfFile.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using kvtest::DataBytes;
using platform::ReadSwfMovie;
using platform::SwfForPlayer;
using platform::SwfMovie;

// One top-level tag: its type code, which is the upper ten bits of the tag header, and its body
// without the header.
struct TagView {
    int code;
    QByteArray body;
};

// The top-level tags of an uncompressed movie.
std::vector<TagView> Tags(const QByteArray& d)
{
    std::vector<TagView> tags;
    // The frame rectangle starts at byte 8, after the three-byte signature, the version byte and
    // the four-byte length; the first five bits of that byte give the bit width of each of its
    // four coordinates.
    const int nbits = static_cast<uchar>(d[8]) >> 3;
    qsizetype pos = 8 + (5 + 4 * nbits + 7) / 8 + 4;
    while (pos + 2 <= d.size()) {
        // The tag header is little-endian. Its low six bits are the length and the rest is the
        // code: "\x44\x11" reads as 0x1144, which is code 69 with length 4, and "\x40\x00" is code
        // 1 with length 0.
        const int head = static_cast<uchar>(d[pos]) | (static_cast<uchar>(d[pos + 1]) << 8);
        qsizetype length = head & 0x3F;
        pos += 2;
        // A length field of 0x3F marks the long form, where a 32-bit little-endian length follows
        // the two header bytes.
        if (length == 0x3F) {
            length = static_cast<uchar>(d[pos]) | (static_cast<uchar>(d[pos + 1]) << 8) |
                     (static_cast<uchar>(d[pos + 2]) << 16) | (static_cast<uchar>(d[pos + 3]) << 24);
            pos += 4;
        }
        // mid() stops at the end of the data, so a tag that claims more bytes than remain yields a
        // shorter body, and the loop then ends.
        tags.push_back({head >> 6, d.mid(pos, length)});
        pos += length;
    }
    return tags;
}

// A compact picture of a tag list: "F" FileAttributes, "|" ShowFrame, "s" a stop, "h" the stop that
// holds the first frame, "m3" the marker of frame 3, "." anything else, "E" End.
std::string Outline(const QByteArray& movie)
{
    std::string out;
    for (const TagView& t : Tags(movie)) {
        // The checks run in order. A DoAction (code 12) whose body is exactly a Stop action (0x07)
        // and its terminator is "s". Only a body that is not exactly that is tested for the
        // held-frame stop, and only after that for the frame marker. The marker's number is the
        // text after four bytes and the trace name, up to its first NUL.
        if (t.code == 69)
            out += "F";
        else if (t.code == 1)
            out += "|";
        else if (t.code == 0)
            out += "E";
        else if (t.code == 12 && t.body == QByteArray("\x07\x00", 2))
            out += "s";
        else if (t.code == 12 && t.body.contains("\x01kv_held") && t.body.contains('\x07'))
            out += "h";
        else if (t.code == 12 && t.body.contains(platform::SwfFrameTrace))
            out += "m" + t.body.mid(4 + qstrlen(platform::SwfFrameTrace)).split('\0').first().toStdString();
        else
            out += ".";
    }
    return out;
}

// Each test gets its own temporary folder, which is removed together with the fixture.
class SwfFileTest : public ::testing::Test {
protected:
    // Writes the bytes to a file of the test's folder; its path.
    QString Write(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // The file closes when f goes out of scope on return, so its bytes are on disk before the
        // caller reads the path.
        return path;
    }
    // Always writes to movie.swf, so a later Read in the same test replaces the earlier file. A
    // failed read is recorded, and an empty SwfMovie is returned so that the test can go on.
    SwfMovie Read(const QByteArray& content)
    {
        const QString path = dir.filePath("movie.swf");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closed before reading, so that ReadSwfMovie sees every byte written.
        f.close();
        QString why;
        auto movie = ReadSwfMovie(path, &why);
        EXPECT_TRUE(movie) << why.toStdString();
        return movie.value_or(SwfMovie{});
    }
    QTemporaryDir dir;
};

TEST_F(SwfFileTest, TheThreeFormsReadAsTheSameMovie)
{
    const SwfMovie plain = Read(DataBytes("swf/second.swf"));
    EXPECT_EQ(plain.data, DataBytes("swf/second.swf"));
    EXPECT_EQ(plain.version, 8);
    // 20 twips to the pixel: the 200 × 100 movie is 4000 × 2000 twips.
    EXPECT_EQ(plain.widthTwips, 4000);
    EXPECT_EQ(plain.heightTwips, 2000);
    EXPECT_EQ(plain.frameCount, 12);
    EXPECT_DOUBLE_EQ(plain.frameRate, 12.0);
    EXPECT_FALSE(plain.actionScript3);
    for (const char* name : {"second-zlib.swf", "second-lzma.swf"}) {
        const SwfMovie movie = Read(DataBytes(QString("swf/") + name));
        // The first four bytes, the signature and the version, are left out of the comparison.
        // Everything from the stated length on must match the plain movie, and the next line
        // checks that the signature becomes the uncompressed "FWS".
        EXPECT_EQ(movie.data.mid(4), plain.data.mid(4)) << name;
        EXPECT_TRUE(movie.data.startsWith("FWS")) << name;
    }
}

struct BadCase {
    const char* name;
    QByteArray content;
    const char* why;
};

class SwfFileBad : public SwfFileTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(SwfFileBad, SaysWhatIsWrong)
{
    const QString path = dir.filePath("movie.swf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().content);
    f.close();
    QString why;
    EXPECT_FALSE(ReadSwfMovie(path, &why));
    EXPECT_EQ(why.toStdString(), GetParam().why);
}

// Only three bytes of signature count as not a movie. A recognised header cut inside its rectangle
// (11 bytes) counts as damaged.
INSTANTIATE_TEST_SUITE_P(
    Files, SwfFileBad,
    ::testing::Values(
        BadCase{"text", "<html>not a movie</html>", "it is not a Flash movie"},
        BadCase{"short", "FWS", "it is not a Flash movie"},
        BadCase{"cut_in_a_tag", DataBytes("swf/second.swf").left(70), "the file is truncated or damaged"},
        BadCase{"cut_in_the_rectangle", DataBytes("swf/second.swf").left(11), "the file is truncated or damaged"},
        BadCase{"zlib_cut", DataBytes("swf/second-zlib.swf").left(45), "the file is truncated or damaged"},
        BadCase{"lzma_cut", DataBytes("swf/second-lzma.swf").left(60), "the file is truncated or damaged"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SwfFileTest, AMissingFileCannotBeRead)
{
    QString why;
    EXPECT_FALSE(ReadSwfMovie(dir.filePath("nothing.swf"), &why));
    EXPECT_EQ(why, "the file cannot be read");
}

TEST_F(SwfFileTest, ThePlayerCopyReportsEveryFrame)
{
    const SwfMovie movie = Read(DataBytes("swf/stops.swf"));
    // In stops.swf the stop comes after four ShowFrames, so it lies in frame 5.
    EXPECT_EQ(Outline(movie.data), "F.||||s||||||||||||||||E");
    const QByteArray copy = SwfForPlayer(movie, false);
    std::string want = "F.";
    // Every frame gets its own marker ahead of its ShowFrame. The movie's own stop stays in frame
    // 5, before that frame's marker.
    for (int frame = 1; frame <= 20; ++frame)
        want += (frame == 5 ? "s" : "") + std::string("m") + std::to_string(frame) + "|";
    EXPECT_EQ(Outline(copy), want + "E");
    // The length in the file header follows the new size.
    const quint32 length = static_cast<uchar>(copy[4]) | (static_cast<uchar>(copy[5]) << 8) |
                           (static_cast<uchar>(copy[6]) << 16) | (static_cast<uchar>(copy[7]) << 24);
    EXPECT_EQ(length, static_cast<quint32>(copy.size()));
}

TEST_F(SwfFileTest, WithoutLoopTheLastFrameStartsWithAStop)
{
    const SwfMovie movie = Read(DataBytes("swf/second.swf"));
    std::string want = "F...";  // background, shape, placement
    for (int frame = 1; frame <= 12; ++frame)
        want += (frame == 12 ? "s" : "") + std::string("m") + std::to_string(frame) + "|";
    EXPECT_EQ(Outline(SwfForPlayer(movie, true)), want + "E");
}

TEST_F(SwfFileTest, StartedStoppedTheFirstFrameEndsWithAStop)
{
    const SwfMovie movie = Read(DataBytes("swf/second.swf"));
    std::string want = "F...";
    for (int frame = 1; frame <= 12; ++frame)
        want += (frame == 1 ? "h" : "") + std::string("m") + std::to_string(frame) + "|";
    EXPECT_EQ(Outline(SwfForPlayer(movie, false, true)), want + "E");
}

TEST_F(SwfFileTest, AOneFrameMovieKeepsFileAttributesFirst)
{
    // FileAttributes, ShowFrame, End.
    QByteArray d("FWS\x08\0\0\0\0\x30\x0a\x00\xa0\x00\x0c\x01\x00", 16);
    // The 16 header bytes are the signature, version 8, a length filled in below, a 4-byte
    // rectangle, frame rate 12.0 (0x0C00 in 8.8 form) and one frame. They are followed by
    // FileAttributes (code 69, a 4-byte body), ShowFrame and End.
    d += QByteArray("\x44\x11\x00\x00\x00\x00", 6) + QByteArray("\x40\x00\x00\x00", 4);
    // The total is 16 + 6 + 4 = 26 bytes, so the low length byte is enough and the other three
    // stay zero.
    d[4] = static_cast<char>(d.size());
    const SwfMovie movie = Read(d);
    // With a single frame, the last frame is also the first, and its stop still comes after
    // FileAttributes.
    EXPECT_EQ(Outline(SwfForPlayer(movie, true)), "Fsm1|E");
}

TEST_F(SwfFileTest, ActionScript3MoviesAreLeftAlone)
{
    QByteArray d = DataBytes("swf/second.swf");
    d[d.indexOf(QByteArray("\x44\x11", 2)) + 2] = 0x08;  // FileAttributes: ActionScript 3
    const SwfMovie movie = Read(d);
    EXPECT_TRUE(movie.actionScript3);
    // The copy is byte for byte the movie read: no markers and no stops.
    EXPECT_EQ(SwfForPlayer(movie, true), movie.data);
}

}  // namespace

TEST_F(SwfFileTest, AnLzmaDictionaryBeyondTheMemoryLimitIsNotAllocated)
{
    // In an LZMA movie, bytes 8–11 hold the compressed length, so the LZMA properties begin at
    // byte 12 and the little-endian dictionary size fills bytes 13–16.
    QByteArray huge = DataBytes("swf/second-lzma.swf");
    ASSERT_EQ(huge.mid(12, 1), QByteArray("\x5d"));  // the properties: lc/lp/pb, then the dictionary size
    huge.replace(13, 4, QByteArray(4, '\xFF'));      // asks for a 4 GiB dictionary
    QString why;
    EXPECT_FALSE(ReadSwfMovie(Write("huge.swf", huge), &why));
    EXPECT_EQ(why, "the file is truncated or damaged");
}

TEST_F(SwfFileTest, ACompressedBodyIsInflatedOnlyToTheLengthTheHeaderStates)
{
    QByteArray movie = DataBytes("swf/second-zlib.swf");
    // Bytes 4–7 are the little-endian total length; this states 40 bytes, header included.
    movie[4] = char(40);  // stated: 40 bytes in all
    movie[5] = movie[6] = movie[7] = 0;
    QBuffer buffer(&movie);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const auto read = platform::ReadUncompressedSwf(buffer);
    ASSERT_TRUE(read);
    // That is the 8-byte header plus 32 body bytes, which must equal the first 32 body bytes of
    // the plain movie.
    EXPECT_EQ(read->size(), 40);
    EXPECT_EQ(read->mid(8), DataBytes("swf/second.swf").mid(8, 32));
}

TEST_F(SwfFileTest, MillionsOfFramesGiveThePlayerOneCopyWithAMarkerForEachCountableFrame)
{
    // 64 KB that inflate to 64 MiB of ShowFrame tags.
    QString why;
    const auto movie =
        ReadSwfMovie(Write("bomb.swf", kvtest::FuzzInputBytes("regression/swf/zlib-bomb-64k.swf.gz")), &why);
    ASSERT_TRUE(movie) << why.toStdString();
    // More than 60 MiB once inflated.
    EXPECT_GT(movie->data.size(), 60 << 20);
    const QByteArray copy = SwfForPlayer(*movie, true, false);
    EXPECT_TRUE(copy.startsWith("FWS"));
    // The bound allows at most 65535 markers of up to 32 bytes each, plus 64 bytes more.
    EXPECT_LT(copy.size(), movie->data.size() + 0xFFFF * 32 + 64);
    // Markers run through frame 65535 and no further.
    EXPECT_TRUE(copy.contains(QByteArray(platform::SwfFrameTrace) + "65535"));
    EXPECT_FALSE(copy.contains(QByteArray(platform::SwfFrameTrace) + "65536"));
}

namespace {

constexpr qint64 MiB = 1 << 20;

// An uncompressed movie of `size` bytes, second.swf with binary data (zeros, not written: a sparse
// file) after its last frame; the tag of the data claims `claimed` bytes more than it has.
QString WritePlainMovie(const QString& path, qint64 size, qint64 claimed = 0)
{
    const QByteArray second = DataBytes("swf/second.swf");
    // second.swf without its two-byte End tag.
    QByteArray head = second.left(second.size() - 2);  // all but the End tag
    // The 6 is the long tag header (two bytes plus a four-byte length) and the 2 is the closing
    // End tag, so with claimed at 0 the file ends exactly at size. For example, a 1 MiB file with
    // claimed 150,000,000 has a tag running far past the end of the file.
    const qint64 length = size - head.size() - 6 - 2 + claimed;
    // 0x15FF is code 87 with length field 0x3F, so a 32-bit length follows.
    head += QByteArray("\xFF\x15", 2);  // DefineBinaryData, long form
    for (int i = 0; i < 4; ++i) head += static_cast<char>((length >> (8 * i)) & 0xFF);
    // The header's total length (bytes 4–7) is set to the whole file size.
    for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(head);
    // Resizing fills the gap with zeros without writing them; the last two zero bytes, written
    // explicitly, form the End tag.
    EXPECT_TRUE(f.resize(size - 2));
    EXPECT_TRUE(f.seek(size - 2));
    f.write(QByteArray(2, '\0'));
    return path;
}

}  // namespace

TEST_F(SwfFileTest, AMovieLargerThanTheLargestReadIsRefusedAsTooLarge)
{
    // 128 MiB is 134,217,728 bytes: a movie of exactly that size is read, and one a byte larger is
    // refused.
    const std::string tooLarge = "the movie is too large to be played (over 128 MB)";
    const std::string damaged = "the file is truncated or damaged";
    struct Case {
        const char* what;
        QString path;
        std::string why;  // empty: read
    };
    const std::vector<Case> cases = {
        {"plain, as large as may be", WritePlainMovie(dir.filePath("a.swf"), 128 * MiB), ""},
        {"plain, a byte larger", WritePlainMovie(dir.filePath("b.swf"), 128 * MiB + 1), tooLarge},
        {"plain, 150 MB", WritePlainMovie(dir.filePath("c.swf"), 150'000'000), tooLarge},
        {"zlib, inflating to 129 MiB", kvtest::DataPath("swf/huge-zlib.swf"), tooLarge},
        {"LZMA, inflating to 129 MiB", kvtest::DataPath("swf/huge-lzma.swf"), tooLarge},
        {"plain, its last tag claiming 150 MB more", WritePlainMovie(dir.filePath("d.swf"), MiB, 150'000'000), damaged},
        {"zlib, cut after 4 KB", Write("e.swf", DataBytes("swf/huge-zlib.swf").left(4096)), damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        const auto movie = ReadSwfMovie(c.path, &why);
        // A successful read must leave why empty.
        EXPECT_EQ(why.toStdString(), c.why);
        EXPECT_EQ(movie.has_value(), c.why.empty());
        if (movie)
            EXPECT_EQ(movie->data.size(), QFileInfo(c.path).size());
    }
}
