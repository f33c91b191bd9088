#include "platform/flash/SwfFile.h"

#include "platform/KvError.h"

#include <lzma.h>
#include <zlib.h>
#include <QFile>
#include <algorithm>
#include <vector>

namespace platform {
namespace {

constexpr qint64 ChunkSize = 64 * 1024;
// The largest movie read, uncompressed: a larger one is refused (the whole movie is held in memory).
constexpr qint64 MaxMovieSize = 128LL * 1024 * 1024;
// Memory the LZMA decoder may use: its dictionary comes from the file.
constexpr uint64_t MaxLzmaMemory = 256ULL * 1024 * 1024;
// The frame count of a movie header is 16 bits: frames past it get no frame marker.
constexpr int MaxMarkedFrames = 0xFFFF;

constexpr int TagEnd = 0;
constexpr int TagShowFrame = 1;
constexpr int TagDoAction = 12;
constexpr int TagFileAttributes = 69;

qint64 Remaining(qint64 limit, const QByteArray& out)
{
    return limit < 0 ? ChunkSize : limit - out.size();
}

// Runs the data read from `in` through a decoder's stream (zlib's and LZMA's name their fields
// alike) and appends what comes out to `out`, up to `limit` bytes in all, until the input ends or
// `decode` (one decoding step) returns false: the stream ended or failed.
template <class Stream, class Decode>
void Decompress(QIODevice& in, QByteArray& out, qint64 limit, Stream& zs, Decode decode)
{
    std::vector<unsigned char> buffer(ChunkSize);
    QByteArray input;
    for (;;) {
        if (limit >= 0 && out.size() >= limit)
            break;
        if (zs.avail_in == 0) {
            input = in.read(ChunkSize);
            if (input.isEmpty())
                break;
            zs.next_in = reinterpret_cast<decltype(zs.next_in)>(input.data());
            zs.avail_in = static_cast<decltype(zs.avail_in)>(input.size());
        }
        zs.next_out = buffer.data();
        zs.avail_out = static_cast<decltype(zs.avail_out)>(std::min<qint64>(ChunkSize, Remaining(limit, out)));
        const auto room = zs.avail_out;
        const bool goOn = decode();
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<qsizetype>(room - zs.avail_out));
        if (!goOn)
            break;
    }
}

// Appends the zlib stream read from `in` to `out`, up to `limit` bytes in all.
void InflateZlib(QIODevice& in, QByteArray& out, qint64 limit)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return;
    Decompress(in, out, limit, zs, [&zs] {
        const int rc = inflate(&zs, Z_NO_FLUSH);
        return rc == Z_OK || rc == Z_BUF_ERROR;
    });
    inflateEnd(&zs);
}

// Appends the LZMA data of a "ZWS" movie read from `in` (positioned after the 8-byte file header)
// to `out`, up to `limit` bytes in all. The stored form is: compressed size (4 bytes, not needed),
// the 5 bytes of LZMA properties, then the raw LZMA stream.
void InflateLzma(QIODevice& in, QByteArray& out, qint64 limit)
{
    const QByteArray head = in.read(9);
    if (head.size() < 9)
        return;
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(head.constData()) + 4, 5) !=
        LZMA_OK)
        return;
    // The raw decoder has no memory limit of its own: the dictionary size comes from the file.
    const uint64_t needs = lzma_raw_decoder_memusage(filters);
    lzma_stream zs = LZMA_STREAM_INIT;
    const lzma_ret init = needs <= MaxLzmaMemory ? lzma_raw_decoder(&zs, filters) : LZMA_MEMLIMIT_ERROR;
    free(filters[0].options);
    if (init != LZMA_OK)
        return;
    Decompress(in, out, limit, zs, [&zs] { return lzma_code(&zs, LZMA_RUN) == LZMA_OK; });
    lzma_end(&zs);
}

quint16 U16(const QByteArray& d, qsizetype at)
{
    return static_cast<quint16>(static_cast<uchar>(d[at]) | (static_cast<uchar>(d[at + 1]) << 8));
}

quint32 U32(const QByteArray& d, qsizetype at)
{
    return static_cast<quint32>(U16(d, at)) | (static_cast<quint32>(U16(d, at + 2)) << 16);
}

void PutU16(QByteArray& d, quint16 v)
{
    d.append(static_cast<char>(v & 0xFF));
    d.append(static_cast<char>(v >> 8));
}

void SetU32(QByteArray& d, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A signed value of `count` bits starting at bit `pos` (most significant bit of each byte first).
qint32 SignedBits(const QByteArray& d, qsizetype byteStart, int pos, int count)
{
    qint64 v = 0;
    for (int i = 0; i < count; ++i) {
        const int bit = pos + i;
        v = (v << 1) | ((static_cast<uchar>(d[byteStart + bit / 8]) >> (7 - bit % 8)) & 1);
    }
    if (count > 0 && (v >> (count - 1)) & 1)
        v -= (qint64(1) << count);
    return static_cast<qint32>(v);
}

struct Tag {
    int code = 0;
    qsizetype start = 0;  // the tag header
    qsizetype body = 0;
    qsizetype end = 0;
};

// Calls visit(tag) for each top-level tag from `pos` to the End tag or the end of the data; false
// when a tag runs past the end of the data.
template <class Visit>
bool ForEachTag(const QByteArray& d, qsizetype pos, Visit visit)
{
    while (pos < d.size()) {
        if (pos + 2 > d.size())
            return false;
        Tag t;
        t.start = pos;
        const quint16 head = U16(d, pos);
        t.code = head >> 6;
        qint64 length = head & 0x3F;
        pos += 2;
        if (length == 0x3F) {
            if (pos + 4 > d.size())
                return false;
            length = U32(d, pos);
            pos += 4;
        }
        if (pos + length > d.size())
            return false;
        t.body = pos;
        t.end = pos + length;
        pos = t.end;
        visit(t);
        if (t.code == TagEnd)
            break;
    }
    return true;
}

QByteArray TagBytes(int code, const QByteArray& body)
{
    QByteArray t;
    if (body.size() < 0x3F) {
        PutU16(t, static_cast<quint16>((code << 6) | body.size()));
    } else {
        PutU16(t, static_cast<quint16>((code << 6) | 0x3F));
        t.append(4, '\0');
        SetU32(t, 2, static_cast<quint32>(body.size()));
    }
    return t + body;
}

// Pushes the strings, first to last.
QByteArray PushStrings(std::initializer_list<QByteArray> texts)
{
    QByteArray values;
    for (const QByteArray& text : texts) values.append('\0').append(text).append('\0');  // type 0: a string
    QByteArray push;
    push.append(static_cast<char>(0x96));  // ActionPush
    PutU16(push, static_cast<quint16>(values.size()));
    return push + values;
}

// trace(SwfFrameTrace + frame): the player hands every trace to the page.
QByteArray FrameMarker(int frame)
{
    QByteArray body = PushStrings({QByteArray(SwfFrameTrace) + QByteArray::number(frame)});
    body.append(static_cast<char>(0x26));  // ActionTrace
    body.append('\0');
    return TagBytes(TagDoAction, body);
}

QByteArray StopAction()
{
    return TagBytes(TagDoAction, QByteArray("\x07\x00", 2));
}

// A stop that runs once: `if (!held) { held = "1"; stop(); }`, so that the timeline plays on
// through this frame when it comes round again.
QByteArray StopOnceAction()
{
    const QByteArray flag("\x01kv_held");
    QByteArray rest = PushStrings({flag, "1"});
    rest.append(static_cast<char>(0x1D));  // ActionSetVariable
    rest.append(static_cast<char>(0x07));  // ActionStop
    QByteArray body = PushStrings({flag});
    body.append(static_cast<char>(0x1C));  // ActionGetVariable
    body.append(static_cast<char>(0x9D));  // ActionIf: past the rest when held
    PutU16(body, 2);
    PutU16(body, static_cast<quint16>(rest.size()));
    body.append(rest).append('\0');  // ActionEnd
    return TagBytes(TagDoAction, body);
}

// The offset of the first tag: after the 8-byte file header, the frame rectangle, rate and count.
qsizetype TagsStart(const QByteArray& d)
{
    const int nbits = static_cast<uchar>(d[8]) >> 3;
    return 8 + (5 + 4 * nbits + 7) / 8 + 4;
}

}  // namespace

std::optional<SwfCompression> SwfCompressionOf(const QByteArray& start)
{
    const QByteArray sig = start.left(3);
    if (sig == "FWS")
        return SwfCompression::None;
    if (sig == "CWS")
        return SwfCompression::Zlib;
    if (sig == "ZWS")
        return SwfCompression::Lzma;
    return std::nullopt;
}

namespace {

// The uncompressed form of the movie read from `in`, at most `wanted` bytes of it.
std::optional<QByteArray> ReadUpTo(QIODevice& in, qint64 wanted)
{
    QByteArray out = in.read(8);
    const auto compression = SwfCompressionOf(out);
    if (out.size() < 8 || !compression)
        return std::nullopt;
    if (out.size() >= wanted)
        return out.left(wanted);
    if (*compression == SwfCompression::None) {
        out.append(in.read(wanted - out.size()));
        return out;
    }
    // A compressed body is inflated into one buffer, up to the uncompressed length the header
    // states and no further.
    const qint64 bound = std::min(wanted, std::max<qint64>(8, U32(out, 4)));
    // Room for all of it at once, unless the header claims more than the data could inflate to.
    constexpr qint64 MaxRatio = 1032;  // deflate's highest; LZMA's is of the same order
    out.reserve(in.isSequential() ? bound : std::min(bound, 8 + MaxRatio * std::max<qint64>(0, in.size() - in.pos())));
    switch (*compression) {
        case SwfCompression::None:
            break;
        case SwfCompression::Zlib:
            InflateZlib(in, out, bound);
            break;
        case SwfCompression::Lzma:
            InflateLzma(in, out, bound);
            break;
    }
    return out;
}

}  // namespace

std::optional<QByteArray> ReadUncompressedSwf(QIODevice& in, qint64 limit)
{
    return ReadUpTo(in, limit < 0 ? MaxMovieSize : std::min(limit, MaxMovieSize));
}

std::optional<SwfMovie> ReadSwfMovie(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("the file cannot be read");
        return std::nullopt;
    }
    // One byte past the largest movie tells a larger one from one that is just as large.
    auto data = ReadUpTo(file, MaxMovieSize + 1);
    if (!data) {
        *why = QStringLiteral("it is not a Flash movie");
        return std::nullopt;
    }
    if (data->size() > MaxMovieSize) {
        *why = QStringLiteral("the movie is too large to be played (over %1 MB)").arg(MaxMovieSize >> 20);
        return std::nullopt;
    }
    QByteArray& d = *data;
    Tag first;
    int count = 0;
    const auto keepFirst = [&first, &count](const Tag& t) {
        if (count++ == 0)
            first = t;
    };
    if (d.size() < 9 || d.size() < TagsStart(d) || !ForEachTag(d, TagsStart(d), keepFirst)) {
        *why = QStringLiteral("the file is truncated or damaged");
        return std::nullopt;
    }
    SwfMovie movie;
    movie.version = static_cast<uchar>(d[3]);
    const int nbits = static_cast<uchar>(d[8]) >> 3;
    const qint32 xmin = SignedBits(d, 8, 5, nbits);
    const qint32 xmax = SignedBits(d, 8, 5 + nbits, nbits);
    const qint32 ymin = SignedBits(d, 8, 5 + 2 * nbits, nbits);
    const qint32 ymax = SignedBits(d, 8, 5 + 3 * nbits, nbits);
    movie.widthTwips = std::max(0, xmax - xmin);
    movie.heightTwips = std::max(0, ymax - ymin);
    const qsizetype rate = TagsStart(d) - 4;
    movie.frameRate = static_cast<uchar>(d[rate + 1]) + static_cast<uchar>(d[rate]) / 256.0;
    movie.frameCount = U16(d, rate + 2);
    if (count > 0 && first.code == TagFileAttributes && first.end > first.body)
        movie.actionScript3 = (static_cast<uchar>(d[first.body]) & 0x08) != 0;
    movie.data = std::move(d);
    movie.data[0] = 'F';
    SetU32(movie.data, 4, static_cast<quint32>(movie.data.size()));
    return movie;
}

QByteArray SwfForPlayer(const SwfMovie& movie, bool stopAtEnd, bool holdFirst)
{
    const QByteArray& d = movie.data;
    if (movie.actionScript3 || d.size() < 9)
        return d;
    const qsizetype first = TagsStart(d);
    qsizetype frames = 0;
    if (d.size() < first || !ForEachTag(d, first, [&frames](const Tag& t) { frames += t.code == TagShowFrame; }))
        return d;
    const QByteArray stop = StopAction();
    const QByteArray stopOnce = StopOnceAction();
    const qsizetype marked = std::min<qsizetype>(frames, MaxMarkedFrames);
    QByteArray out;
    out.reserve(d.size() + marked * FrameMarker(MaxMarkedFrames).size() + stop.size() + stopOnce.size());
    out.append(d.constData(), first);
    const int lastFrame = std::max(1, movie.frameCount);
    int frame = 1;
    bool stopped = !stopAtEnd;
    bool atStart = true;
    ForEachTag(d, first, [&](const Tag& t) {
        // The stop opens the last frame; FileAttributes must stay the first tag of the movie.
        if (!stopped && frame >= lastFrame && !(atStart && t.code == TagFileAttributes)) {
            out.append(stop);
            stopped = true;
        }
        atStart = false;
        if (t.code == TagShowFrame && frame == 1 && holdFirst)
            out.append(stopOnce);
        if (t.code == TagShowFrame) {
            if (frame <= MaxMarkedFrames)
                out.append(FrameMarker(frame));
            ++frame;
        }
        out.append(d.constData() + t.start, t.end - t.start);
    });
    SetU32(out, 4, static_cast<quint32>(out.size()));
    return out;
}

SwfMovie ReadPlayableSwfMovie(const QString& path)
{
    QString why;
    auto movie = ReadSwfMovie(path, &why);
    if (!movie)
        throw KvError(QStringLiteral("Cannot play the Flash movie \"%1\": %2.").arg(path, why));
    return std::move(*movie);
}

}  // namespace platform
