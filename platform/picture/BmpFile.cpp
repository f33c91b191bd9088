// Windows bitmap files: reading in the common variants, writing as 24-bit.
#include "platform/picture/PictureFiles.h"

#include "platform/picture/PictureRows.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <sys/uio.h>

namespace platform {
namespace {

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// More than the largest file header, info header, bit masks and colour table take together.
constexpr qint64 kHeadBytes = 2048;

[[noreturn]] void Fail(const QString& path, const char* why)
{
    throw PictureError(QString(path + ": " + why).toStdString());
}

uint16_t U16(const uchar* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uchar* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct Header {
    int64_t width = 0;
    int64_t height = 0;  // negative: rows stored top-down
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    std::array<uint32_t, 3> masks{};  // red, green, blue
    bool hasMasks = false;
};

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        if (!mask)
            return;
        while (!((mask >> shift) & 1)) ++shift;
        max = mask >> shift;
    }
    uchar Of(uint32_t pixel) const { return max ? uchar(uint64_t((pixel & mask) >> shift) * 255 / max) : 0; }
};

// A picture the readers could not even address a row of.
void CheckSides(const QString& path, int64_t width, int64_t height)
{
    if (width > 0x7FFFFFFF / 4 || height > 0x7FFFFFFF / 4)
        throw PictureTooLarge(QString(path + ": picture too large").toStdString());
}

void PutColor(uchar* p, QRgb c)
{
    p[0] = uchar(qBlue(c));
    p[1] = uchar(qGreen(c));
    p[2] = uchar(qRed(c));
}

// The rows of a run-length coded picture, bottom-up: the row being filled starts in colour 0,
// which the pixels that runs skip keep.
class RleRows {
public:
    RleRows(PictureRows& rows, int width, int height, const std::vector<QRgb>& palette)
        : rows_(rows), w_(width), h_(height), palette_(palette)
    {
    }
    int Row() const { return row_; }
    void Put(int x, int index) { PutColor(Line() + 3 * x, index < int(palette_.size()) ? palette_[size_t(index)] : 0); }
    // Ends the rows up to the given one, which becomes the row being filled.
    void SkipTo(int row)
    {
        for (row = std::min(row, h_); row_ < row; ++row_) {
            Line();
            rows_.Done(h_ - 1 - row_);
            line_ = nullptr;
        }
    }

private:
    PictureRows& rows_;
    const int w_;
    const int h_;
    const std::vector<QRgb>& palette_;
    int row_ = 0;  // counted from the bottom
    uchar* line_ = nullptr;

    uchar* Line()
    {
        if (!line_) {
            line_ = rows_.Row(h_ - 1 - row_);
            const QRgb first = palette_.empty() ? 0 : palette_[0];
            for (int k = 0; k < w_; ++k) PutColor(line_ + 3 * k, first);
        }
        return line_;
    }
};

// Run-length coded 4- or 8-bit pixels, bottom-up; a stream that ends before its end marker is
// truncated. Pixels that runs or moves put past the end of a row are dropped, and the picture
// ends at its top row whatever the data still holds.
void DecodeRle(const QString& path, const uchar* data, size_t size, bool four, PictureRows& rows, int w, int h,
               const std::vector<QRgb>& palette)
{
    RleRows out(rows, w, h, palette);
    int x = 0;
    size_t i = 0;
    auto put = [&](int count, auto indexOf) {
        const int n = std::min(count, w - x);
        for (int k = 0; k < n; ++k) out.Put(x + k, indexOf(k));
        x = std::min(w, x + count);
    };
    while (out.Row() < h) {
        if (i + 2 > size)
            Fail(path, "truncated run-length data");
        const int count = data[i];
        const int code = data[i + 1];
        i += 2;
        if (count > 0) {
            put(count, [&](int k) { return four ? ((k & 1) ? code & 15 : code >> 4) : code; });
            continue;
        }
        if (code == 0) {  // end of line
            x = 0;
            out.SkipTo(out.Row() + 1);
        } else if (code == 1) {  // end of bitmap
            break;
        } else if (code == 2) {  // move
            if (i + 2 > size)
                Fail(path, "truncated run-length data");
            x = std::min(w, x + data[i]);
            out.SkipTo(out.Row() + data[i + 1]);
            i += 2;
        } else {  // literal pixels, padded to a 16-bit boundary
            const size_t bytes = four ? (size_t(code) + 1) / 2 : size_t(code);
            if (i + bytes > size)
                Fail(path, "truncated run-length data");
            const uchar* literal = data + i;
            put(code, [&](int k) {
                const uchar b = literal[four ? size_t(k) / 2 : size_t(k)];
                return four ? ((k & 1) ? b & 15 : b >> 4) : int(b);
            });
            i += (bytes + 1) & ~size_t(1);
        }
    }
    out.SkipTo(h);
}

// One stored row of an uncompressed or bit-field picture into 24-bit pixels.
void DecodeRow(const Header& hd, const uchar* src, uchar* dst, int w, const std::vector<QRgb>& palette)
{
    if (hd.bits == 24) {
        std::memcpy(dst, src, size_t(w) * 3);
        return;
    }
    const Channel r(hd.masks[0]), g(hd.masks[1]), b(hd.masks[2]);
    for (int x = 0; x < w; ++x, dst += 3) {
        if (hd.bits <= 8) {
            const int perByte = 8 / hd.bits;
            const int shift = 8 - hd.bits * (x % perByte + 1);
            const int index = (src[x / perByte] >> shift) & ((1 << hd.bits) - 1);
            PutColor(dst, index < int(palette.size()) ? palette[size_t(index)] : 0);
        } else {
            const uint32_t p = hd.bits == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
            dst[0] = b.Of(p);
            dst[1] = g.Of(p);
            dst[2] = r.Of(p);
        }
    }
}

// The stored rows, read from the file one at a time.
void DecodeRows(const QString& path, const Header& hd, QFile& file, PictureRows& rows, int w, int h,
                const std::vector<QRgb>& palette)
{
    const size_t stride = size_t((hd.width * hd.bits + 31) / 32) * 4;
    std::vector<uchar> stored(stride);
    for (int i = 0; i < h; ++i) {
        if (file.read(reinterpret_cast<char*>(stored.data()), qint64(stride)) != qint64(stride))
            Fail(path, "truncated pixel data");
        const int y = hd.height > 0 ? h - 1 - i : i;
        DecodeRow(hd, stored.data(), rows.Row(y), w, palette);
        rows.Done(y);
    }
}

Header ParseHeader(const QString& path, const uchar* d, size_t size, size_t& afterHeader)
{
    if (size < 14 + 12 || d[0] != 'B' || d[1] != 'M')
        Fail(path, "not a Windows bitmap");
    const uint32_t headerSize = U32(d + 14);
    Header hd;
    if (headerSize == 12) {
        hd.width = U16(d + 18);
        hd.height = U16(d + 20);
        hd.bits = U16(d + 24);
    } else if (headerSize >= 40 && headerSize <= 124 && size >= 14 + size_t(headerSize)) {
        hd.width = int32_t(U32(d + 18));
        hd.height = int32_t(U32(d + 22));
        hd.bits = U16(d + 28);
        hd.compression = U32(d + 30);
        hd.colorsUsed = U32(d + 46);
        if (headerSize >= 52) {
            hd.masks = {U32(d + 54), U32(d + 58), U32(d + 62)};
            hd.hasMasks = true;
        }
    } else {
        Fail(path, "unknown bitmap header");
    }
    afterHeader = 14 + headerSize;
    return hd;
}

void Validate(const QString& path, Header& hd)
{
    if (hd.width <= 0 || hd.height == 0 || hd.height == INT32_MIN)
        Fail(path, "bad picture size");
    switch (hd.compression) {
        case kRgb:
            if (hd.bits != 1 && hd.bits != 4 && hd.bits != 8 && hd.bits != 16 && hd.bits != 24 && hd.bits != 32)
                Fail(path, "unsupported pixel depth");
            if (hd.bits == 16)
                hd.masks = {0x7C00, 0x03E0, 0x001F};
            else if (hd.bits == 32)
                hd.masks = {0xFF0000, 0x00FF00, 0x0000FF};
            break;
        case kRle8:
        case kRle4:
            if (hd.bits != (hd.compression == kRle8 ? 8 : 4) || hd.height < 0)
                Fail(path, "bad run-length bitmap");
            break;
        case kBitFields:
        case kAlphaBitFields:
            if (hd.bits != 16 && hd.bits != 32)
                Fail(path, "bad bit-field bitmap");
            break;
        default:
            Fail(path, "unsupported compression");
    }
}

// Writes the rows bottom-up straight from the image to the file descriptor, without copying
// them: the pieces (row, padding, row, ...) go in as few calls as the system allows.
bool WriteRows(const QImage& image, uint32_t stride, int fd)
{
    static const char zeros[4] = {};
    const size_t row = size_t(image.width()) * 3;
    const size_t pad = stride - row;
    std::vector<iovec> pieces;
    pieces.reserve(size_t(image.height()) * (pad ? 2 : 1));
    for (int y = image.height() - 1; y >= 0; --y) {
        pieces.push_back({const_cast<uchar*>(image.constScanLine(y)), row});
        if (pad)
            pieces.push_back({const_cast<char*>(zeros), pad});
    }
    for (size_t next = 0; next < pieces.size();) {
        const ssize_t n = ::writev(fd, pieces.data() + next, int(std::min<size_t>(pieces.size() - next, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Past the pieces written whole, into the one written in part.
        for (size_t left = size_t(n); left > 0;) {
            iovec& piece = pieces[next];
            const size_t used = std::min(left, piece.iov_len);
            piece.iov_base = static_cast<char*>(piece.iov_base) + used;
            piece.iov_len -= used;
            left -= used;
            if (piece.iov_len == 0)
                ++next;
        }
    }
    return true;
}

}  // namespace

QImage ReadBmp(const QString& path, QSize* fullSize, const ShrinkTarget& shrinkTo)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(path, "cannot open");
    const size_t size = size_t(file.size());
    // The headers, masks and colour table lie in the first kHeadBytes of a file.
    const QByteArray head = file.read(kHeadBytes);
    const auto* d = reinterpret_cast<const uchar*>(head.constData());
    const size_t headSize = size_t(head.size());

    size_t pos = 0;
    Header hd = ParseHeader(path, d, headSize, pos);
    Validate(path, hd);
    const bool bitFields = hd.compression == kBitFields || hd.compression == kAlphaBitFields;
    if (bitFields && !hd.hasMasks) {  // masks follow a 40-byte header
        const size_t n = hd.compression == kAlphaBitFields ? 16 : 12;
        if (pos + n > headSize)
            Fail(path, "truncated header");
        hd.masks = {U32(d + pos), U32(d + pos + 4), U32(d + pos + 8)};
        pos += n;
    }

    std::vector<QRgb> palette;
    if (hd.bits <= 8) {
        const bool core = U32(d + 14) == 12;
        const size_t entry = core ? 3 : 4;
        size_t count = size_t(1) << hd.bits;
        if (!core && hd.colorsUsed > 0 && hd.colorsUsed < count)
            count = hd.colorsUsed;
        if (pos + count * entry > headSize)
            Fail(path, "truncated colour table");
        for (size_t k = 0; k < count; ++k, pos += entry) palette.push_back(qRgb(d[pos + 2], d[pos + 1], d[pos]));
    }

    // The pixels start where the file header says, or right after the colour table when it
    // points into the headers (some writers leave it 0).
    const uint32_t offset = U32(d + 10);
    if (offset >= size)
        Fail(path, "no pixel data");
    const size_t dataStart = std::max(size_t(offset), pos);
    if (dataStart >= size || !file.seek(qint64(dataStart)))
        Fail(path, "no pixel data");

    const int64_t height = hd.height < 0 ? -hd.height : hd.height;
    const bool runLength = hd.compression == kRle8 || hd.compression == kRle4;
    const uint64_t stride = uint64_t((hd.width * hd.bits + 31) / 32) * 4;
    if (!runLength && stride * uint64_t(height) > size - dataStart)
        Fail(path, "truncated pixel data");
    CheckSides(path, hd.width, height);
    const QSize full(int(hd.width), int(height));
    PictureRows rows(path, full, shrinkTo ? ReductionFactor(full, shrinkTo(full)) : 1);
    if (runLength) {
        const QByteArray data = file.read(qint64(size - dataStart));
        DecodeRle(path, reinterpret_cast<const uchar*>(data.constData()), size_t(data.size()), hd.compression == kRle4,
                  rows, full.width(), full.height(), palette);
    } else {
        DecodeRows(path, hd, file, rows, full.width(), full.height(), palette);
    }
    if (fullSize)
        *fullSize = full;
    return rows.Take();
}

bool WriteBmp(const QImage& source, QIODevice& device)
{
    const QImage image =
        source.format() == QImage::Format_BGR888 ? source : source.convertToFormat(QImage::Format_BGR888);
    const int w = image.width();
    const int h = image.height();
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u;
    const uint32_t dataSize = stride * uint32_t(h);

    uchar header[54] = {'B', 'M'};
    auto put32 = [&header](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k) header[at + k] = uchar(v >> (8 * k));
    };
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    header[26] = 1;   // planes
    header[28] = 24;  // bits per pixel
    put32(34, dataSize);
    if (device.write(reinterpret_cast<const char*>(header), sizeof header) != qint64(sizeof header))
        return false;

    // A file takes the rows straight from the image; its position then follows them.
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (file && file->handle() >= 0 && !file->isSequential() && file->flush()) {
        const qint64 end = file->pos() + qint64(dataSize);
        return WriteRows(image, stride, file->handle()) && file->seek(end);
    }

    // Other devices get the rows bottom-up, gathered into blocks of about 1 MiB per write.
    const int rowsPerBlock = std::max(1, int((1u << 20) / std::max(stride, 1u)));
    std::vector<char> block(size_t(stride) * size_t(std::min(rowsPerBlock, std::max(h, 1))), 0);
    for (int y = h - 1; y >= 0;) {
        size_t used = 0;
        for (int n = 0; n < rowsPerBlock && y >= 0; ++n, --y, used += stride)
            std::memcpy(block.data() + used, image.constScanLine(y), size_t(w) * 3);
        if (device.write(block.data(), qint64(used)) != qint64(used))
            return false;
    }
    return true;
}

}  // namespace platform
