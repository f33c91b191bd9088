#include "platform/picture/Halftone.h"

#include "platform/picture/Bands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// Column weights of 12 bits, row weights of 8 bits: a row sum fits 16 bits, a pixel 32 bits.
constexpr int kWeightBits = 12;
constexpr int kRowWeightBits = 8;

// For every target pixel along one axis, the source pixels it covers and their weights, which
// add up to 2^bits.
struct Spans {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<size_t> start;      // where each span's weights begin
    std::vector<uint32_t> weights;  // all spans one after the other
};

Spans MakeSpans(int sourceLength, int targetLength, int bits)
{
    const uint32_t one = 1u << bits;
    Spans s;
    s.first.reserve(size_t(targetLength));
    s.count.reserve(size_t(targetLength));
    s.start.reserve(size_t(targetLength));
    const double scale = double(sourceLength) / targetLength;
    for (int j = 0; j < targetLength; ++j) {
        const double a = j * scale;
        const double b = std::min(double(sourceLength), (j + 1) * scale);
        const int first = std::min(int(a), sourceLength - 1);
        const int last = std::max(first, std::min(int(std::ceil(b)) - 1, sourceLength - 1));
        const size_t start = s.weights.size();
        uint32_t sum = 0;
        size_t biggest = start;
        for (int i = first; i <= last; ++i) {
            const double cover = std::max(0.0, std::min(b, i + 1.0) - std::max(a, double(i)));
            const auto w = uint32_t(std::lround(cover / scale * one));
            s.weights.push_back(w);
            sum += w;
            if (w > s.weights[biggest])
                biggest = s.weights.size() - 1;
        }
        s.weights[biggest] += one - sum;  // exact total despite rounding
        s.first.push_back(first);
        s.count.push_back(last - first + 1);
        s.start.push_back(start);
    }
    return s;
}

// acc = w * src and acc += w * src over n values, with 8-bit row weights that add up to 256,
// so that a sum never leaves 16 bits.
void WeightRow(const uchar* src, uint16_t w, uint16_t* acc, int n, bool add)
{
    int i = 0;
#ifdef __SSE2__
    const __m128i weight = _mm_set1_epi16(short(w));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), weight);
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), weight);
        auto* a = reinterpret_cast<__m128i*>(acc + i);
        if (add) {
            lo = _mm_add_epi16(lo, _mm_loadu_si128(a));
            hi = _mm_add_epi16(hi, _mm_loadu_si128(a + 1));
        }
        _mm_storeu_si128(a, lo);
        _mm_storeu_si128(a + 1, hi);
    }
#endif
    for (; i < n; ++i) acc[i] = uint16_t((add ? acc[i] : 0) + w * src[i]);
}

// Where the stretch writes: the top left pixel of the target rectangle and the target's stride.
// (Taken once: QImage::scanLine on a shared target would not be safe from several threads.)
struct TargetArea {
    uchar* topLeft;
    qsizetype stride;
    int width;
};

// Target rows [from, to) of the stretch.
void StretchRows(const QImage& source, const TargetArea& target, const Spans& columns, const Spans& rows, int from,
                 int to)
{
    const int n = source.width() * 3;
    std::vector<uint16_t> column(static_cast<size_t>(n));  // one target row, before the horizontal pass
    for (int y = from; y < to; ++y) {
        // Vertical: the weighted sum of the source rows this target row covers.
        uint16_t* acc = column.data();
        const int first = rows.first[size_t(y)];
        const uint32_t* rowWeight = rows.weights.data() + rows.start[size_t(y)];
        for (int k = 0; k < rows.count[size_t(y)]; ++k)
            WeightRow(source.constScanLine(first + k), uint16_t(rowWeight[k]), acc, n, k > 0);
        // Horizontal: the weighted sum of the columns each target pixel covers.
        uchar* dst = target.topLeft + y * target.stride;
        const uint32_t* colWeight = columns.weights.data();
        constexpr int shift = kRowWeightBits + kWeightBits;
        constexpr uint32_t half = 1u << (shift - 1);
        for (int x = 0; x < target.width; ++x, dst += 3) {
            const uint16_t* p = acc + 3 * columns.first[size_t(x)];
            uint32_t c0 = half, c1 = half, c2 = half;
            for (int k = columns.count[size_t(x)]; k > 0; --k, p += 3) {
                const uint32_t w = *colWeight++;
                c0 += w * p[0];
                c1 += w * p[1];
                c2 += w * p[2];
            }
            dst[0] = uchar(c0 >> shift);
            dst[1] = uchar(c1 >> shift);
            dst[2] = uchar(c2 >> shift);
        }
    }
}

}  // namespace

void StretchHalftone(const QImage& source, QImage& target, const QRect& rect, int threads)
{
    const int tw = rect.width();
    const int th = rect.height();
    if (tw <= 0 || th <= 0 || source.isNull())
        return;
    if (source.size() == rect.size()) {
        for (int y = 0; y < th; ++y)
            std::memcpy(target.scanLine(rect.y() + y) + 3 * rect.x(), source.constScanLine(y), size_t(tw) * 3);
        return;
    }
    const Spans columns = MakeSpans(source.width(), tw, kWeightBits);
    const Spans rows = MakeSpans(source.height(), th, kRowWeightBits);
    const TargetArea area{target.scanLine(rect.y()) + 3 * rect.x(), target.bytesPerLine(), tw};
    RunInBands(th, threads > 0 ? threads : ThreadsForBytes(qint64(source.sizeInBytes())),
               [&](int from, int to) { StretchRows(source, area, columns, rows, from, to); });
}

}  // namespace platform
