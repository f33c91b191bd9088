/*
 * Turns a style number into a transition effect between two pictures and renders its frames into
 * 32-bit RGB images. MakeEffect sends each style to one engine: placement layouts, moving
 * polygons, the pivot, the fade, or, through Maker, a threshold map that is built once when the
 * effect is made. Every Render takes a progress t strictly between 0 and 1, the old and new
 * pictures and an output of the same size, and fills each output row from rows of the two
 * pictures. RenderFrameAt sizes the output and handles the end points. The effects keep scratch
 * buffers between frames, so one effect object serves one render at a time.
 */
#include "platform/transition/PicShowEffects.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every effect belongs to one of five engines:
// - threshold: a static map gives each pixel the moment it turns from the old picture to the
//   new one (wipes, reveals, circles, shreds, blinds, criss-cross, speckles, sweeps ...);
//   rows are copied in runs, only mixed 64-pixel chunks are selected pixel by pixel;
// - placement: rectangles of either picture, moved and scaled, painted over a base picture
//   (expands, slides, pushes, squeezes, bars, build-ups, unrolls, contractions);
// - polygon: a moving shape, filled row by row with spans of the new picture;
// - pivot: the new picture rotated about a corner;
// - fade: a blend of both pictures.

namespace picshow {
namespace {

using Px = uint32_t;
constexpr double Pi = 3.14159265358979323846;

// Display names indexed by style number, from 0 to LastStyle; StyleName reads them, and the
// positions must stay in step with the case numbers used by the style builders below.
const std::array<const char*, LastStyle + 1> kStyleNames = {
    "Custom",
    "Expand from right",
    "Expand from left",
    "Slide in from right",
    "Slide in from left",
    "Reveal from left",
    "Reveal from right",
    "Expand in from right",
    "Expand in from left",
    "Expand in to middle",
    "Expand out from middle",
    "Reveal out from middle",
    "Reveal in from sides",
    "Expand in from sides",
    "Unroll from left",
    "Unroll from right",
    "Build up from right",
    "Build up from left",
    "Expand from bottom",
    "Expand from top",
    "Slide in from bottom",
    "Slide in from top",
    "Reveal from top",
    "Reveal from bottom",
    "Expand in from bottom",
    "Expand in from top",
    "Expand in to middle (horiz)",
    "Expand out from middle (horiz)",
    "Reveal from middle (horiz)",
    "Slide in from top / bottom",
    "Expand in from top / bottom",
    "Unroll from top",
    "Unroll from bottom",
    "Expand from bottom",
    "Expand in from top",
    "Expand from bottom right",
    "Expand from top right",
    "Expand from top left",
    "Expand from bottom left",
    "Slide in from bottom right",
    "Slide in from top right",
    "Slide in from top left",
    "Slide in from bottom left",
    "Reveal from top left",
    "Reveal from bottom left",
    "Reveal from bottom right",
    "Reveal from top right",
    "Appear and Contract to top left",
    "Appear and Contract to bottom left",
    "Appear and Contract to bottom right",
    "Appear and Contract to top right",
    "Appear and Contract to middle",
    "Expand out from centre",
    "Reveal out from centre",
    "Reveal in to centre",
    "Quarters Reveal in to middle",
    "Quarters Expand to middle",
    "Quarters Slide in to middle",
    "Curved Reveal from left",
    "Curved Reveal from right",
    "Bars in from right",
    "Bars in from left",
    "Bars left then right",
    "Bars right then left",
    "Bars from both sides",
    "Uneven shred from right",
    "Uneven shred from left",
    "Uneven shred out from middle (horiz)",
    "Uneven shred in to middle (horiz)",
    "Curved Reveal from top",
    "Curved Reveal from bottom",
    "Bars from bottom",
    "Bars from top",
    "Bars top then bottom",
    "Bars bottom then top",
    "Bars from top and bottom",
    "Unven shred from bottom",
    "Uneven shred from top",
    "Uneven shred from horizon",
    "Uneven shred in to horizon",
    "Curved reveal from top left",
    "Curved reveal from top right",
    "Curved reveal from bottom left",
    "Curved reveal from bottom right",
    "Circular reveal from centre",
    "Circular reveal to centre",
    "Criss Cross reveal from bottom right",
    "Criss Cross reveal from top right",
    "Criss Cross reveal from bottom left",
    "Criss Cross reveal from top left",
    "Criss Cross reveal bounce from top left",
    "Criss Cross reveal bounce from bottom left",
    "Criss Cross reveal bounce from top right",
    "Criss Cross reveal bounce from bottom right",
    "Criss Cross reveal from right top and bottom",
    "Criss Cross reveal from left top and bottom",
    "Criss Cross reveal from left right and bottom",
    "Criss Cross reveal from left right and top",
    "Criss Cross reveal from top left right and bottom",
    "Criss Cross reveal from bottom left top right",
    "Uneven shred from bottom and right",
    "Uneven shred from top and right",
    "Uneven shred from bottom and left",
    "Uneven shred from top and left",
    "Uneven shred from horiz and right",
    "Uneven shred from horiz and left",
    "Uneven shred from bottom and vert middle",
    "Uneven shred from top and vert middle",
    "Uneven shred from centre",
    "Uneven shred to centre",
    "Reveal diagonal from top left",
    "Reveal diagonal from top right",
    "Reveal diagonal from bottom left",
    "Reveal diagonal from bottom right",
    "Diagonal sweep from top left bottom right anticlockwise",
    "Diagonal sweep from top left bottom right clockwise",
    "Starburst clockwise from center",
    "Triangular shred to top left",
    "Fade",
    "Pivot from top left",
    "Pivot from bottom left",
    "Pivot from top right",
    "Pivot from bottom right",
    "Speckle appear from right",
    "Speckle appear from left",
    "Speckle appear from bottom",
    "Speckle appear from top",
    "Random squares appear",
    "Push right",
    "Push left",
    "Push and squeeze right",
    "Push and squeeze left",
    "Push down",
    "Push up",
    "Push and sqeeze down",
    "Push and sqeeze up",
    "Blind vertically",
    "Blind horizontally",
    "Uneven blind from left",
    "Uneven blind from right",
    "Uneven blind from top",
    "Uneven blind from bottom",
    "Rectangular shred",
    "Sweep clockwise",
    "Sweep anticlockwise",
    "Rectangles apear from left and disapear to right",
    "Rectangles apear from right and disapear to left",
    "Rectangles apear from up and disapear to bottom",
    "Rectangles apear from bottom and disapear to up",
    "Rotational rectangle",
    "Rotational star",
};

// ---------------------------------------------------------------------------------------------
// Row access and pixel loops

// Rows of an image read without detaching it on every access.
struct Src {
    // Taken once from constBits, so reading a shared image never triggers a deep copy.
    const uchar* bits;
    // Rows are addressed by bytesPerLine, not by width, so any padding at the end of a row is
    // skipped.
    qsizetype bpl;
    explicit Src(const QImage& img) : bits(img.constBits()), bpl(img.bytesPerLine()) {}
    // y is promoted to qsizetype before the multiply, so large images do not overflow an int
    // offset.
    const Px* row(int y) const { return reinterpret_cast<const Px*>(bits + y * bpl); }
};

struct Dst {
    uchar* bits;
    qsizetype bpl;
    // bits() is called once here, so any detach of a shared image happens at construction and not
    // on each row access.
    explicit Dst(QImage& img) : bits(img.bits()), bpl(img.bytesPerLine()) {}
    Px* row(int y) const { return reinterpret_cast<Px*>(bits + y * bpl); }
};

inline void CopyPx(Px* dst, const Px* src, int n)
{
    // n counts pixels; with n of zero nothing is copied, which the callers rely on for empty runs
    // at the row ends.
    std::memcpy(dst, src, size_t(n) * sizeof(Px));
}

// Three quarters of the brightness: the shaded side of a roll.
inline Px Shade(Px p)
{
    // Half of each channel plus a quarter of it: a channel of 200 becomes 100 + 50 = 150. The
    // masks drop the bits that would cross into the next channel, and 0x7F + 0x3F stays below
    // 0x100, so no sum carries over. Alpha is forced to opaque.
    return 0xFF000000u | (((p >> 1) & 0x7F7F7Fu) + ((p >> 2) & 0x3F3F3Fu));
}

// out[i] = map[i] < level ? to[i] : from[i], for a level of 1..255.
void SelectPx(Px* out, const Px* from, const Px* to, const uint8_t* map, int n, int level)
{
    // The SSE2 path handles 16 pixels per step and the scalar loop finishes the rest, or all of
    // them without SSE2. The level must fit in a byte; ThresholdEffect only calls this for mixed
    // chunks, where level lies in 1..255.
    int i = 0;
#if defined(__SSE2__)
    // SSE2 only compares signed bytes, so both the map bytes and the level are flipped by 0x80;
    // this turns the unsigned test map < level into an equal signed test.
    const __m128i bias = _mm_set1_epi8(char(0x80));
    const __m128i lv = _mm_set1_epi8(char(level ^ 0x80));
    for (; i + 16 <= n; i += 16) {
        const __m128i m = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(map + i)), bias);
        const __m128i sel = _mm_cmplt_epi8(m, lv);
        // The 16 byte masks (all ones where the new picture wins) are widened twice, byte to 16
        // bits and 16 bits to 32 bits, into four masks that each cover four pixels.
        const __m128i lo = _mm_unpacklo_epi8(sel, sel);
        const __m128i hi = _mm_unpackhi_epi8(sel, sel);
        const __m128i masks[4] = {_mm_unpacklo_epi16(lo, lo), _mm_unpackhi_epi16(lo, lo), _mm_unpacklo_epi16(hi, hi),
                                  _mm_unpackhi_epi16(hi, hi)};
        for (int k = 0; k < 4; ++k) {
            const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4 * k));
            const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i + 4 * k));
            // Bitwise select: pixels of the new picture where the mask is set, pixels of the old
            // one elsewhere.
            const __m128i r = _mm_or_si128(_mm_and_si128(masks[k], g), _mm_andnot_si128(masks[k], f));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4 * k), r);
        }
    }
#endif
    for (; i < n; ++i) out[i] = map[i] < level ? to[i] : from[i];
}

// out = from * (256 - w) / 256 + to * w / 256 per channel, w in 0..256.
void BlendPx(Px* out, const Px* from, const Px* to, int n, int w)
{
    // The two weights always add up to 256, so the shift by 8 divides by the total weight; w = 0
    // gives the old picture and w = 256 the new one. Alpha is blended like the colour channels.
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wf = _mm_set1_epi16(short(256 - w));
    const __m128i wt = _mm_set1_epi16(short(w));
    for (; i + 4 <= n; i += 4) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        // Each channel is widened to 16 bits. The largest weighted sum is 255 × 256 = 65280, which
        // fits an unsigned 16-bit lane, and the logical shift then treats it as unsigned. The
        // packed results lie in 0..255, so the saturating pack leaves them unchanged.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(f, zero), wf),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(g, zero), wt)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(f, zero), wf),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(g, zero), wt)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    const Px a = Px(256 - w), b = Px(w);
    for (; i < n; ++i) {
        const Px f = from[i], g = to[i];
        // Red and blue share one 32-bit word in separate 16-bit lanes; each weighted sum is at
        // most 65280, so neither spills into the other lane. Example for one channel with w = 64:
        // (200 × 192 + 100 × 64) >> 8 = 175.
        const Px rb = (((f & 0xFF00FFu) * a + (g & 0xFF00FFu) * b) >> 8) & 0xFF00FFu;
        // Alpha and green are moved down into the same lanes; their sums land in the high byte of
        // each lane, so the mask both divides by 256 and puts them back in place, with no shift.
        const Px ag = (((f >> 8) & 0xFF00FFu) * a + ((g >> 8) & 0xFF00FFu) * b) & 0xFF00FF00u;
        out[i] = rb | ag;
    }
}

// out[i] = row[map[i]] (shaded when asked), four at a time.
template <bool shade>
void GatherPx(Px* __restrict out, const Px* __restrict row, const int* __restrict map, int n)
{
    // row must hold every column named in map; shading darkens each pixel to three quarters.
    auto px = [row](int k) { return shade ? Shade(row[k]) : row[k]; };
    int i = 0;
    // Four source pixels are read before any is stored; with the restrict promise that out, row
    // and map never overlap, the loads can be scheduled together.
    for (; i + 4 <= n; i += 4) {
        const Px a = px(map[i]), b = px(map[i + 1]), c = px(map[i + 2]), d = px(map[i + 3]);
        out[i] = a;
        out[i + 1] = b;
        out[i + 2] = c;
        out[i + 3] = d;
    }
    for (; i < n; ++i) out[i] = px(map[i]);
}

inline double Clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// A stable pseudo-random value in [0, 1) for a cell.
inline float Hash01(uint32_t x, uint32_t y, uint32_t seed)
{
    // Mixes the cell coordinates and the seed into one word; the same inputs always give the same
    // value, so a speckle keeps its moment in every frame.
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    h *= 0x27D4EB2Du;
    h ^= h >> 16;
    // Only the low 24 bits are used; a float holds them exactly, and dividing by 2^24 keeps the
    // result below 1.
    return float(h & 0xFFFFFFu) / float(0x1000000);
}

// ---------------------------------------------------------------------------------------------
// Threshold engine

class ThresholdEffect final : public Effect {
public:
    // Width of a column block whose lowest and highest moments are kept for each row, so a block
    // lying wholly on one side of the level can be copied without per-pixel tests.
    static constexpr int Chunk = 64;

    // value(x, y) gives each pixel its moment; the moments are scaled to the transition.
    template <class F>
    ThresholdEffect(QSize size, F&& value) : w_(size.width()), h_(size.height()), chunks_((w_ + Chunk - 1) / Chunk)
    {
        // Two passes: the first stores value() for every pixel as a float and tracks the lowest
        // and highest; the second maps them linearly onto 0..255. The float buffer is local and is
        // freed when the constructor ends.
        const size_t n = size_t(w_) * size_t(h_);
        std::vector<float> raw(n);
        float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
        for (int y = 0; y < h_; ++y) {
            float* r = raw.data() + size_t(y) * w_;
            for (int x = 0; x < w_; ++x) {
                const float v = value(x, y);
                r[x] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        // 255.99 keeps the highest moment at 255 instead of 256. If every value is equal, or the
        // image is empty, the scale is 0 and every pixel gets moment 0, so the whole picture
        // switches at the first nonzero level. Example with values from 0 to 1: a value of 0.5
        // becomes 127.995, stored as 127.
        const float scale = hi > lo ? 255.99f / (hi - lo) : 0.0f;
        map_.resize(n);
        // Lows start at 255 and highs at 0, so the first pixel of each chunk sets both.
        chunkLo_.assign(size_t(chunks_) * h_, 255);
        chunkHi_.assign(size_t(chunks_) * h_, 0);
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                const size_t i = size_t(y) * w_ + x;
                const uint8_t q = uint8_t(std::min(255.0f, (raw[i] - lo) * scale));
                map_[i] = q;
                const size_t c = size_t(y) * chunks_ + x / Chunk;
                chunkLo_[c] = std::min(chunkLo_[c], q);
                chunkHi_[c] = std::max(chunkHi_[c], q);
            }
        }
        // True when every row's map matches row 0 byte for byte; such maps can be drawn from one
        // set of column runs. A single-row image keeps the general path.
        columnsOnly_ = h_ > 1;
        for (int y = 1; y < h_ && columnsOnly_; ++y)
            columnsOnly_ = std::memcmp(map_.data() + size_t(y) * w_, map_.data(), size_t(w_)) == 0;
    }

    void Render(double t, const QImage& from, const QImage& to, QImage& out) override
    {
        // A pixel shows the new picture once its moment is below the level. Level 0 keeps the old
        // picture everywhere, and 256 shows the new one everywhere, since moments never exceed
        // 255. Example: t = 0.5 gives level 128, so moments 0..127 show the new picture.
        const int level = std::clamp(int(std::lround(t * 256.0)), 0, 256);
        const Src f(from), g(to);
        const Dst o(out);
        if (columnsOnly_) {
            RenderColumns(level, f, g, o);
            return;
        }
        for (int y = 0; y < h_; ++y) {
            const Px* fr = f.row(y);
            const Px* gr = g.row(y);
            Px* orow = o.row(y);
            const uint8_t* mrow = map_.data() + size_t(y) * w_;
            const uint8_t* lo = chunkLo_.data() + size_t(y) * chunks_;
            const uint8_t* hi = chunkHi_.data() + size_t(y) * chunks_;
            // runKind is -1 when no run is open, 0 for a run of old pixels and 1 for a run of new
            // ones; neighbouring whole chunks of the same kind merge into one copy.
            int runStart = 0, runKind = -1;
            // Copies the open run up to end, then closes it, so a mixed chunk, or the row's end,
            // always ends the run before it.
            auto flush = [&](int end) {
                if (runKind >= 0 && end > runStart)
                    CopyPx(orow + runStart, (runKind ? gr : fr) + runStart, end - runStart);
                runKind = -1;
            };
            for (int c = 0; c < chunks_; ++c) {
                const int x0 = c * Chunk, x1 = std::min(w_, x0 + Chunk);
                // Kind 1 when even the chunk's highest moment is below the level, so all of it is
                // new; kind 0 when its lowest is not below it, so all of it is old; kind 2 when
                // the chunk is mixed and needs a per-pixel select.
                const int kind = level > hi[c] ? 1 : (level <= lo[c] ? 0 : 2);
                if (kind == 2) {
                    flush(x0);
                    SelectPx(orow + x0, fr + x0, gr + x0, mrow + x0, x1 - x0, level);
                } else if (kind != runKind) {
                    flush(x0);
                    runKind = kind;
                    runStart = x0;
                }
            }
            // Writes the last open run, which reaches the true width w_ rather than a multiple of
            // Chunk.
            flush(w_);
        }
    }

private:
    // Every row the same (the moments depend on the column only): the row's runs of either
    // picture are found once, and every row is copied in those runs.
    void RenderColumns(int level, const Src& f, const Src& g, const Dst& o)
    {
        // The runs depend on the level, so they are rebuilt each frame; runs_ is a member only so
        // its storage is reused.
        runs_.clear();
        for (int x = 0; x < w_;) {
            const bool to = map_[size_t(x)] < level;
            int end = x + 1;
            while (end < w_ && (map_[size_t(end)] < level) == to) ++end;
            runs_.push_back({x, end, to});
            x = end;
        }
        for (int y = 0; y < h_; ++y) {
            const Px* fr = f.row(y);
            const Px* gr = g.row(y);
            Px* orow = o.row(y);
            // Together the runs cover 0..w_ exactly once, so every output pixel of the row is
            // written.
            for (const Run& r : runs_) CopyPx(orow + r.x0, (r.to ? gr : fr) + r.x0, r.x1 - r.x0);
        }
    }

    struct Run {
        int x0, x1;
        bool to;
    };

    int w_, h_, chunks_;
    // One moment per pixel, row-major with a stride of w_.
    std::vector<uint8_t> map_;
    // Lowest and highest moment of each Chunk-wide block, chunks_ entries per row.
    std::vector<uint8_t> chunkLo_, chunkHi_;
    bool columnsOnly_ = false;
    std::vector<Run> runs_;
};

// ---------------------------------------------------------------------------------------------
// Placement engine

enum class Pic { From, To };

struct Placement {
    // The picture the pixels come from.
    Pic pic;
    // Clipped to the frame size in Prepare before use; if nothing is left, the placement is
    // dropped.
    QRect src;   // part of the picture, in its pixels
    // Edges are rounded to whole pixels and the source is scaled by nearest-lower sampling; the
    // rectangle may lie partly or wholly outside the frame.
    QRectF dst;  // where it is drawn, scaled to fit
    bool flipX = false;
    bool flipY = false;
    // Shading, like a horizontal flip, forces the per-column gather path.
    bool shade = false;
};

using Layout = std::function<void(double t, std::vector<Placement>& out)>;

class PlacementEffect final : public Effect {
public:
    // layout is called on every frame to list the placements for that t; base is the picture under
    // all of them.
    PlacementEffect(QSize size, Pic base, Layout layout)
        : w_(size.width()), h_(size.height()), base_(base), layout_(std::move(layout))
    {
    }

    void Render(double t, const QImage& from, const QImage& to, QImage& out) override
    {
        // The placements are rebuilt from the layout, and those that touch the frame are turned
        // into integer rectangles and column maps, before any row is drawn.
        places_.clear();
        layout_(t, places_);
        Prepare();
        const Src f(from), g(to);
        const Dst o(out);
        const Src& baseSrc = base_ == Pic::To ? g : f;
        for (int y = 0; y < h_; ++y) {
            // Each row starts as one copy of the base picture across the whole width; every
            // prepared placement that covers the row is then painted over it in list order, so
            // later placements cover earlier ones.
            segs_.assign(1, Seg{0, w_, baseSrc.row(y), 0, nullptr, false});
            for (const Prepared& p : prepared_) {
                if (y < p.y0 || y >= p.y1)
                    continue;
                // Nearest-lower scaling of rows. Example: a source 100 rows high drawn 50 rows
                // high, 10 rows below its top, reads source row 10 × 100 / 50 = 20. The product is
                // taken in 64 bits so large sizes cannot overflow.
                const int k = int((int64_t(y - p.dy) * p.src.height()) / p.dh);
                const int sy = p.flipY ? p.src.bottom() - k : p.src.top() + k;
                const Px* row = (p.pic == Pic::To ? g : f).row(sy);
                // A placement with no column map is a shifted copy; otherwise it gathers through
                // its map. Segments point into prepared_, which stays unchanged until the frame
                // ends.
                Paint(Seg{p.x0, p.x1, row, p.delta, p.map.empty() ? nullptr : p.map.data(), p.shade});
            }
            Px* orow = o.row(y);
            // The segments are sorted, disjoint and cover 0..w_, so each output pixel is written
            // once per row.
            for (const Seg& s : segs_) {
                if (!s.map)
                    CopyPx(orow + s.x0, s.row + s.x0 + s.delta, s.x1 - s.x0);
                else if (s.shade)
                    GatherPx<true>(orow + s.x0, s.row, s.map, s.x1 - s.x0);
                else
                    GatherPx<false>(orow + s.x0, s.row, s.map, s.x1 - s.x0);
            }
        }
    }

private:
    // A piece of one output row: a copy (row[x + delta]) or a gather (row[map[x - x0]]).
    struct Seg {
        // Output columns [x0, x1).
        int x0, x1;
        const Px* row;
        int delta;
        // Null for copies; for gathers, entry i gives the source column of output pixel x0 + i.
        const int* map;
        bool shade;
    };

    struct Prepared {
        Pic pic;
        QRect src;
        // Rounded from the placement's floating rectangle; used for scaling, so clipping does not
        // change the scale.
        int dx, dy, dw, dh;    // destination rectangle, unclipped
        int x0, x1, y0, y1;    // clipped to the frame
        // Source column minus output column for the copy path.
        int delta;             // for copies
        std::vector<int> map;  // source column for x0..x1, for gathers
        bool flipY, shade;
    };

    void Prepare()
    {
        // prepared_ is filled in place and the placements that touch nothing are skipped; used
        // counts the kept ones and the final resize drops the rest. Reusing the elements keeps the
        // capacity of their map vectors between frames.
        prepared_.resize(places_.size());
        size_t used = 0;
        for (const Placement& pl : places_) {
            Prepared& p = prepared_[used];
            p.pic = pl.pic;
            // Source rectangles are clipped to the frame size, because both pictures have that
            // size.
            p.src = pl.src.intersected(QRect(0, 0, w_, h_));
            if (p.src.isEmpty())
                continue;
            // floor(x + 0.5) rounds halves upward on both sides of zero, so the left and top edges
            // of a rectangle sliding in from outside move by whole pixels without a jump at 0.
            p.dx = int(std::floor(pl.dst.left() + 0.5));
            p.dy = int(std::floor(pl.dst.top() + 0.5));
            p.dw = int(std::lround(pl.dst.width()));
            p.dh = int(std::lround(pl.dst.height()));
            if (p.dw <= 0 || p.dh <= 0)
                continue;
            p.x0 = std::max(0, p.dx);
            p.x1 = std::min(w_, p.dx + p.dw);
            p.y0 = std::max(0, p.dy);
            p.y1 = std::min(h_, p.dy + p.dh);
            if (p.x0 >= p.x1 || p.y0 >= p.y1)
                continue;
            p.flipY = pl.flipY;
            p.shade = pl.shade;
            p.map.clear();
            // The copy path applies only when no horizontal scaling, flip or shade is needed;
            // vertical scaling still works for copies, since rows are picked separately.
            if (p.dw == p.src.width() && !pl.flipX && !pl.shade) {
                // Output column x then reads source column src.left + (x - dx). Example: src.left
                // 0 and dx -30 give delta 30, so output column 0 reads column 30.
                p.delta = p.src.left() - p.dx;
            } else {
                p.delta = 0;
                p.map.resize(size_t(p.x1 - p.x0));
                const int sw = p.src.width();
                for (int x = p.x0; x < p.x1; ++x) {
                    // Nearest-lower scaling of columns, worked out only for the clipped range
                    // x0..x1; a flipped placement counts k from the source's right edge.
                    const int k = int((int64_t(x - p.dx) * sw) / p.dw);
                    p.map[size_t(x - p.x0)] = pl.flipX ? p.src.right() - k : p.src.left() + k;
                }
            }
            ++used;
        }
        prepared_.resize(used);
    }

    // Paints a segment over the row's segments, keeping them sorted and disjoint.
    void Paint(const Seg& s)
    {
        // Builds the new list in next_ by walking the sorted segments: those wholly before s are
        // kept, s goes in front of the first segment wholly after it, and any segment it overlaps
        // is cut into the parts left and right of it.
        next_.clear();
        bool placed = false;
        for (const Seg& e : segs_) {
            if (e.x1 <= s.x0 || e.x0 >= s.x1) {
                if (!placed && e.x0 >= s.x1) {
                    next_.push_back(s);
                    placed = true;
                }
                next_.push_back(e);
                continue;
            }
            if (e.x0 < s.x0) {
                Seg left = e;
                left.x1 = s.x0;
                next_.push_back(left);
            }
            if (!placed) {
                next_.push_back(s);
                placed = true;
            }
            if (e.x1 > s.x1) {
                Seg right = e;
                right.x0 = s.x1;
                // A gather's map is indexed from its x0, so the right-hand part must skip the cut
                // columns. Example: a gather over 10..50 covered by s over 20..30 leaves a part
                // from 30 whose map starts 20 entries in. Copies need no change, because delta is
                // absolute.
                if (right.map)
                    right.map = e.map + (s.x1 - e.x0);
                next_.push_back(right);
            }
        }
        // s goes last when no segment starts at or after its end.
        if (!placed)
            next_.push_back(s);
        // Swapping keeps both vectors' storage for the next paint.
        segs_.swap(next_);
    }

    int w_, h_;
    Pic base_;
    Layout layout_;
    std::vector<Placement> places_;
    std::vector<Prepared> prepared_;
    std::vector<Seg> segs_, next_;
};

// ---------------------------------------------------------------------------------------------
// Polygon engine: the new picture shows inside moving polygons.

using Polygon = std::vector<QPointF>;
using Shapes = std::function<void(double t, std::vector<Polygon>& out)>;

class PolygonEffect final : public Effect {
public:
    PolygonEffect(QSize size, Shapes shapes) : w_(size.width()), h_(size.height()), shapes_(std::move(shapes)) {}

    void Render(double t, const QImage& from, const QImage& to, QImage& out) override
    {
        polys_.clear();
        shapes_(t, polys_);
        const Src f(from), g(to);
        const Dst o(out);
        // Scanline fill of all the polygons together with the even-odd rule: each row collects the
        // x of every edge crossing its centre line, sorts them, and treats each pair of crossings
        // as a span of the new picture.
        for (int y = 0; y < h_; ++y) {
            const double yc = y + 0.5;
            xs_.clear();
            for (const Polygon& poly : polys_) {
                const size_t n = poly.size();
                for (size_t i = 0; i < n; ++i) {
                    const QPointF& a = poly[i];
                    const QPointF& b = poly[(i + 1) % n];
                    // The half-open test counts a vertex shared by two edges only once and skips
                    // horizontal edges, so the division below never has a zero denominator.
                    if ((a.y() <= yc && yc < b.y()) || (b.y() <= yc && yc < a.y()))
                        xs_.push_back(a.x() + (yc - a.y()) * (b.x() - a.x()) / (b.y() - a.y()));
                }
            }
            std::sort(xs_.begin(), xs_.end());
            const Px* fr = f.row(y);
            const Px* gr = g.row(y);
            Px* orow = o.row(y);
            int x = 0;
            // A leftover odd crossing is ignored.
            for (size_t i = 0; i + 1 < xs_.size(); i += 2) {
                // ceil(x - 0.5) is the first pixel whose centre lies at or past the crossing.
                // Example: a crossing at 10.3 gives ceil(9.8) = 10, and pixel 10's centre is 10.5.
                // Clamping to the current x and to the width keeps spans in order and inside the
                // row.
                const int a = std::clamp(int(std::ceil(xs_[i] - 0.5)), x, w_);
                const int b = std::clamp(int(std::ceil(xs_[i + 1] - 0.5)), a, w_);
                // Old picture from the end of the last span to the start of this one.
                CopyPx(orow + x, fr + x, a - x);
                CopyPx(orow + a, gr + a, b - a);
                x = b;
            }
            // The rest of the row, all of it when nothing crosses the row, shows the old picture.
            CopyPx(orow + x, fr + x, w_ - x);
        }
    }

private:
    int w_, h_;
    Shapes shapes_;
    std::vector<Polygon> polys_;
    std::vector<double> xs_;
};

// ---------------------------------------------------------------------------------------------
// Pivot engine: the new picture swings into place about one corner.

class PivotEffect final : public Effect {
public:
    // corner: 0 top left, 1 bottom left, 2 top right, 3 bottom right.
    PivotEffect(QSize size, int corner) : w_(size.width()), h_(size.height()), corner_(corner) {}

    void Render(double t, const QImage& from, const QImage& to, QImage& out) override
    {
        // Corner numbers: 0 and 1 are left, 2 and 3 right, odd ones bottom.
        const bool right = corner_ >= 2, bottom = corner_ % 2 == 1;
        // The picture starts a quarter turn away, outside the frame: above for the top
        // corners, below for the bottom ones.
        const double sign = (right != bottom) ? 1.0 : -1.0;
        // phi runs from a quarter turn at t = 0 to 0 at t = 1, where the new picture is in place.
        const double phi = sign * (1.0 - t) * Pi / 2;
        // The pivot is the chosen corner point of the frame.
        const double cx = right ? w_ : 0.0, cy = bottom ? h_ : 0.0;
        // Source point of a frame point p: rotate p - c by -phi about c.
        const double c = std::cos(phi), s = std::sin(phi);
        const Src f(from), g(to);
        const Dst o(out);
        // Row pointers of the new picture, so a sample is two lookups by the integer parts of v
        // and u.
        rows_.resize(size_t(h_));
        for (int y = 0; y < h_; ++y) rows_[size_t(y)] = g.row(y);
        // Source positions are 16.16 fixed point; su_ and sv_ are the steps in u and v from one
        // output pixel to the next along a row.
        constexpr double One = 65536.0;
        su_ = int32_t(std::lround(c * One));
        sv_ = int32_t(std::lround(-s * One));
        // The largest fixed-point values whose integer parts are still a valid column and row.
        const int32_t umax = (w_ << 16) - 1, vmax = (h_ << 16) - 1;
        spans_.resize(size_t(h_));
        for (int y = 0; y < h_; ++y) {
            Span& sp = spans_[size_t(y)];
            const double py = y + 0.5 - cy;
            // u(x) = c*(x + 0.5 - cx) + s*py + cx; v(x) = -s*(x + 0.5 - cx) + c*py + cy
            const double u0 = c * (0.5 - cx) + s * py + cx, v0 = -s * (0.5 - cx) + c * py + cy;
            // Narrowing against both coordinates gives the range of x whose source lies inside the
            // new picture, in real numbers; the fixed-point checks below settle the exact end
            // pixels.
            double lo = 0, hi = w_;
            Narrow(u0, c, w_, lo, hi);
            Narrow(v0, -s, h_, lo, hi);
            sp.a = std::clamp(int(std::ceil(lo)), 0, w_);
            int b = std::clamp(int(std::ceil(hi)), sp.a, w_);
            // Fixed-point source positions; both ends must lie inside the picture, then every
            // position between them does.
            sp.ua = int32_t(std::floor(u0 * One)) + sp.a * su_;
            sp.va = int32_t(std::floor(v0 * One)) + sp.a * sv_;
            auto inside = [&](int x) {
                const int32_t u = sp.ua + (x - sp.a) * su_, v = sp.va + (x - sp.a) * sv_;
                return u >= 0 && u <= umax && v >= 0 && v <= vmax;
            };
            int first = sp.a;
            while (first < b && !inside(first)) ++first;
            while (b > first && !inside(b - 1)) --b;
            sp.first = first;
            sp.end = b;
            const Px* fr = f.row(y);
            Px* orow = o.row(y);
            // Outside the span the old picture shows, copied here; the span itself is written in
            // the pass below.
            CopyPx(orow, fr, first);
            CopyPx(orow + b, fr + b, w_ - b);
        }
        // While the picture turns it is sampled in 2x2 blocks: even rows take one pixel for each
        // pair that starts at the span's first pixel; the odd row below repeats them where both
        // rows show the picture and takes each of its own pixels elsewhere. The two rows are
        // written together, so the odd row never reads the frame back. The outline stays exact.
        for (int y = 0; y < h_; y += 2) {
            const Span& even = spans_[size_t(y)];
            Px* evenRow = o.row(y);
            // An odd number of rows leaves the last row unpaired; it is drawn in pairs on its own.
            if (y + 1 == h_) {
                Pairs<false>(even, evenRow, nullptr, even.first, even.end);
                break;
            }
            const Span& odd = spans_[size_t(y + 1)];
            Px* oddRow = o.row(y + 1);
            // Columns where both rows show the turned picture; only there can the odd row reuse
            // the even row's samples.
            const int s0 = std::max(even.first, odd.first), s1 = std::min(even.end, odd.end);
            if (s0 < s1) {
                Pairs<false>(even, evenRow, nullptr, even.first, s0);
                Pairs<true>(even, evenRow, oddRow, s0, s1);
                Pairs<false>(even, evenRow, nullptr, s1, even.end);
                Singles(odd, oddRow, odd.first, s0);
                Singles(odd, oddRow, s1, odd.end);
            } else {
                Pairs<false>(even, evenRow, nullptr, even.first, even.end);
                Pairs<false>(odd, oddRow, nullptr, odd.first, odd.end);
            }
        }
    }

private:
    // A row of the frame: the turned picture covers [first, end); a is where the fixed-point
    // source positions ua, va are given.
    struct Span {
        // a is the pixel where ua and va are given, first..end the columns the picture covers.
        int a, first, end;
        int32_t ua, va;
    };

    Px At(const Span& sp, int x) const
    {
        // The positions are non-negative inside the span, so the shift by 16 gives the integer
        // column and row.
        const int32_t u = sp.ua + (x - sp.a) * su_, v = sp.va + (x - sp.a) * sv_;
        return rows_[size_t(v >> 16)][u >> 16];
    }

    // p[0], p[1] = first; p[2], p[3] = second.
    static void PutFour(Px* p, Px first, Px second)
    {
#if defined(__SSE2__)
        // Each pixel is put in two lanes and the four lanes are stored at once. In the scalar
        // version both halves of each 64-bit word hold the same pixel, so byte order does not
        // matter.
        const __m128i q = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(first)), _mm_cvtsi32_si128(int(second)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi32(q, q));
#else
        const uint64_t four[2] = {uint64_t(first) << 32 | first, uint64_t(second) << 32 | second};
        std::memcpy(p, four, sizeof four);
#endif
    }

    // Writes the picture's pixels x0..x1 of a row, one for each pair that starts at the span's
    // first pixel, into row a and, with Both, into row b too.
    template <bool Both>
    void Pairs(const Span& sp, Px* a, Px* b, int x0, int x1) const
    {
        // With Both, the same pixel also goes into row b, which makes the 2x2 block.
        auto put = [&](int x, Px px) {
            a[x] = px;
            if (Both)
                b[x] = px;
        };
        if (x0 >= x1)
            return;
        int x = x0;
        // Pairs are aligned to the span's first pixel whatever x0 is; when x0 is the second pixel
        // of a pair, it repeats the sample at x0 - 1, the pair's first pixel. x0 is never before
        // the span's first pixel here, so the remainder is never negative.
        if ((x - sp.first) % 2 == 1) {  // the second pixel of a pair
            put(x, At(sp, x - 1));
            ++x;
        }
        const Px* const* rows = rows_.data();
        int32_t u = sp.ua + (x - sp.a) * su_, v = sp.va + (x - sp.a) * sv_;
        // After the fix-up, x starts a pair, so each step of du, dv moves from one pair's sample
        // to the next.
        const int32_t du = su_ * 2, dv = sv_ * 2;
        // Two pairs at a time, in one store to each row.
        for (; x + 3 < x1; x += 4, u += 2 * du, v += 2 * dv) {
            const Px p0 = rows[v >> 16][u >> 16];
            const Px p1 = rows[(v + dv) >> 16][(u + du) >> 16];
            PutFour(a + x, p0, p1);
            if (Both)
                PutFour(b + x, p0, p1);
        }
        // The tail samples at the current pair and moves on only after a pair's second pixel, so
        // an odd last pixel still repeats its pair's sample.
        for (; x < x1; ++x) {
            const Px px = rows[v >> 16][u >> 16];
            put(x, px);
            if ((x - sp.first) % 2 == 1) {
                u += du;
                v += dv;
            }
        }
    }

    // Writes the picture's pixels x0..x1 of a row, each from its own position.
    void Singles(const Span& sp, Px* row, int x0, int x1) const
    {
        const Px* const* rows = rows_.data();
        int32_t u = sp.ua + (x0 - sp.a) * su_, v = sp.va + (x0 - sp.a) * sv_;
        // One sample per pixel, stepping the fixed-point position by a single pixel.
        for (int x = x0; x < x1; ++x, u += su_, v += sv_) row[x] = rows[v >> 16][u >> 16];
    }

    // Narrows [lo, hi) to the x where 0 <= start + step * x < limit.
    static void Narrow(double start, double step, int limit, double& lo, double& hi)
    {
        // A step this close to zero means a constant value: the whole range is kept when it lies
        // in [0, limit) and is emptied otherwise.
        if (std::abs(step) < 1e-12) {
            if (start < 0 || start >= limit)
                hi = lo;
            return;
        }
        // The x where the value reaches 0 and where it reaches limit; a negative step reverses
        // them, hence the swap. Example: start -10.5, step 1, limit 100 give the range 10.5 to
        // 110.5.
        double a = (0 - start) / step, b = (limit - start) / step;
        if (a > b)
            std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
        // An empty intersection collapses to an empty range at lo.
        if (hi < lo)
            hi = lo;
    }

    int w_, h_, corner_;
    int32_t su_ = 0, sv_ = 0;
    std::vector<const Px*> rows_;
    std::vector<Span> spans_;
};

// ---------------------------------------------------------------------------------------------
// Fade

class FadeEffect final : public Effect {
public:
    explicit FadeEffect(QSize size) : w_(size.width()), h_(size.height()) {}
    void Render(double t, const QImage& from, const QImage& to, QImage& out) override
    {
        // The weight of the new picture out of 256. Example: t = 0.25 gives 64, so each channel is
        // three quarters old and one quarter new.
        const int w = std::clamp(int(std::lround(t * 256.0)), 0, 256);
        const Src f(from), g(to);
        const Dst o(out);
        for (int y = 0; y < h_; ++y) BlendPx(o.row(y), f.row(y), g.row(y), w_, w);
    }

private:
    int w_, h_;
};

// ---------------------------------------------------------------------------------------------
// The styles

enum Side { Left, Right, Top, Bottom };

// Random values in [0, 1), the same for every transition of a style.
std::vector<float> RandomTable(size_t n, uint32_t seed)
{
    // The callers seed the engine from the style number, so a style gets the same table each time
    // it is built.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Ranks 0..n-1 in random order, scaled to [0, 1).
std::vector<float> RandomOrder(size_t n, uint32_t seed)
{
    std::vector<float> v(n);
    // Values are i/n before the shuffle, so each one differs from the others; max(1, n) guards the
    // division when n is 0, which returns an empty vector.
    for (size_t i = 0; i < n; ++i) v[i] = float(i) / float(std::max<size_t>(1, n));
    std::mt19937 rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// Frame geometry, copied into the effects' stored lambdas.
struct Geo {
    explicit Geo(QSize size)
        : W(size.width()), H(size.height()), w(W), h(H), Lw(W / 2), Rw(W - W / 2), Th(H / 2), Bh(H - H / 2)
    {
    }
    QRect Full() const { return QRect(0, 0, W, H); }
    int W, H;
    double w, h;
    int Lw, Rw, Th, Bh;  // left and right half widths, top and bottom half heights
};

// The effects drawn from threshold maps; the maps are computed while the maker lives.
class Maker {
public:
    // The threshold lambdas may capture this, because ThresholdEffect calls them only inside its
    // constructor, while the maker still exists.
    Maker(int style, QSize size) : style_(style), size_(size), W(size.width()), H(size.height()) {}

    std::unique_ptr<Effect> Make();

private:
    template <class F>
    std::unique_ptr<Effect> Threshold(F&& f)
    {
        return std::make_unique<ThresholdEffect>(size_, std::forward<F>(f));
    }

    // Pixel centres as a fraction of the width, always strictly between 0 and 1. Example: with W =
    // 4, column 0 gives 0.125 and column 3 gives 0.875.
    float fx(int x) const { return (x + 0.5f) / float(W); }
    float fy(int y) const { return (y + 0.5f) / float(H); }

    std::unique_ptr<Effect> Reveal();
    std::unique_ptr<Effect> Shreds();
    std::unique_ptr<Effect> CrissCross();
    std::unique_ptr<Effect> Blinds();
    std::unique_ptr<Effect> Shapes();
    std::unique_ptr<Effect> Patterns();

    int style_;
    QSize size_;
    int W, H;
};

std::unique_ptr<Effect> Maker::Make()
{
    // Each family returns null for styles it does not handle; the first one that returns an effect
    // wins, and if none does the result is null.
    for (auto family :
         {&Maker::Reveal, &Maker::Shreds, &Maker::CrissCross, &Maker::Blinds, &Maker::Shapes, &Maker::Patterns}) {
        if (auto e = (this->*family)())
            return e;
    }
    return nullptr;
}

// Wipes: the new picture stays in place and a growing region uncovers it.
std::unique_ptr<Effect> Maker::Reveal()
{
    // Distance from the middle: sorting by it reveals the middle first, and sorting by its
    // negative reveals the sides first.
    auto mid = [](float v) { return std::abs(v - 0.5f); };
    switch (style_) {
        case 5:
            return Threshold([=](int x, int) { return fx(x); });
        case 6:
            return Threshold([=](int x, int) { return 1 - fx(x); });
        case 11:
            return Threshold([=](int x, int) { return mid(fx(x)); });
        case 12:
            return Threshold([=](int x, int) { return -mid(fx(x)); });
        case 22:
            return Threshold([=](int, int y) { return fy(y); });
        case 23:
            return Threshold([=](int, int y) { return 1 - fy(y); });
        case 28:
            return Threshold([=](int, int y) { return mid(fy(y)); });
        case 43:
            // The larger coordinate decides, so the new picture shows inside a square corner
            // region growing from the top left.
            return Threshold([=](int x, int y) { return std::max(fx(x), fy(y)); });
        case 44:
            return Threshold([=](int x, int y) { return std::max(fx(x), 1 - fy(y)); });
        case 45:
            return Threshold([=](int x, int y) { return std::max(1 - fx(x), 1 - fy(y)); });
        case 46:
            return Threshold([=](int x, int y) { return std::max(1 - fx(x), fy(y)); });
        case 53:
            return Threshold([=](int x, int y) { return std::max(mid(fx(x)), mid(fy(y))); });
        case 54:
            return Threshold([=](int x, int y) { return -std::max(mid(fx(x)), mid(fy(y))); });
        case 55:  // four corner rectangles growing to the middle
            // Pixels near the edges have the smallest values, so a rectangle grows in from each
            // corner and the four meet in the middle.
            return Threshold([=](int x, int y) { return std::max(0.5f - mid(fx(x)), 0.5f - mid(fy(y))); });
        case 110:
            // Equal sums lie on diagonal lines, so a straight diagonal edge crosses the frame from
            // the top left.
            return Threshold([=](int x, int y) { return fx(x) + fy(y); });
        case 111:
            return Threshold([=](int x, int y) { return (1 - fx(x)) + fy(y); });
        case 112:
            return Threshold([=](int x, int y) { return fx(x) + (1 - fy(y)); });
        case 113:
            return Threshold([=](int x, int y) { return 2 - fx(x) - fy(y); });
        default:
            return nullptr;
    }
}

// The old picture lies under the placements unless base says otherwise.
std::unique_ptr<Effect> Places(const Geo& g, Layout layout, Pic base = Pic::From)
{
    return std::make_unique<PlacementEffect>(QSize(g.W, g.H), base, std::move(layout));
}

// The new picture scaled into a growing rectangle (over the old one, or squeezing it).
std::unique_ptr<Effect> Expand(int style, const Geo& g)
{
    const double w = g.w, h = g.h;
    const int Lw = g.Lw, Rw = g.Rw, Th = g.Th, Bh = g.Bh;
    const QRect full = g.Full();
    // The whole new picture is scaled into rect(t); the rectangle function is copied into the
    // layout, so it outlives this call.
    auto one = [&](auto rect) {
        return Places(g, [=](double t, std::vector<Placement>& out) { out.push_back({Pic::To, full, rect(t)}); });
    };
    const QRect left(0, 0, Lw, g.H), right(Lw, 0, Rw, g.H), top(0, 0, g.W, Th), bottom(0, Th, g.W, Bh);
    switch (style) {
        case 1:
            // Example with w = 800 at t = 0.25: the new picture is squeezed into the 200 columns
            // from 600 to 800.
            return one([=](double t) { return QRectF(w - t * w, 0, t * w, h); });
        case 2:
            return one([=](double t) { return QRectF(0, 0, t * w, h); });
        case 7:
            return one([=](double t) { return QRectF(w - t * w, (h - t * h) / 2, t * w, t * h); });
        case 8:
            return one([=](double t) { return QRectF(0, (h - t * h) / 2, t * w, t * h); });
        case 10:
            return one([=](double t) { return QRectF((w - t * w) / 2, 0, t * w, h); });
        case 18:
            return one([=](double t) { return QRectF(0, h - t * h, w, t * h); });
        case 19:
            return one([=](double t) { return QRectF(0, 0, w, t * h); });
        case 24:
            return one([=](double t) { return QRectF((w - t * w) / 2, h - t * h, t * w, t * h); });
        case 25:
            return one([=](double t) { return QRectF((w - t * w) / 2, 0, t * w, t * h); });
        case 27:
            return one([=](double t) { return QRectF(0, (h - t * h) / 2, w, t * h); });
        case 35:
            return one([=](double t) { return QRectF(w - t * w, h - t * h, t * w, t * h); });
        case 36:
            return one([=](double t) { return QRectF(w - t * w, 0, t * w, t * h); });
        case 37:
            return one([=](double t) { return QRectF(0, 0, t * w, t * h); });
        case 38:
            return one([=](double t) { return QRectF(0, h - t * h, t * w, t * h); });
        case 52:
            return one([=](double t) { return QRectF((w - t * w) / 2, (h - t * h) / 2, t * w, t * h); });
        case 9:  // halves from the sides, meeting in the middle
            // Each half is scaled from its own outer side, so the two meet in the middle at t = 1.
            return Places(g, [=](double t, std::vector<Placement>& out) {
                out.push_back({Pic::To, left, QRectF(0, 0, t * Lw, h)});
                out.push_back({Pic::To, right, QRectF(w - t * Rw, 0, t * Rw, h)});
            });
        case 13:  // halves growing from the middle of each side
            return Places(g, [=](double t, std::vector<Placement>& out) {
                out.push_back({Pic::To, left, QRectF(0, (h - t * h) / 2, t * Lw, t * h)});
                out.push_back({Pic::To, right, QRectF(w - t * Rw, (h - t * h) / 2, t * Rw, t * h)});
            });
        case 26:
            return Places(g, [=](double t, std::vector<Placement>& out) {
                out.push_back({Pic::To, top, QRectF(0, 0, w, t * Th)});
                out.push_back({Pic::To, bottom, QRectF(0, h - t * Bh, w, t * Bh)});
            });
        case 30:
            return Places(g, [=](double t, std::vector<Placement>& out) {
                out.push_back({Pic::To, top, QRectF((w - t * w) / 2, 0, t * w, t * Th)});
                out.push_back({Pic::To, bottom, QRectF((w - t * w) / 2, h - t * Bh, t * w, t * Bh)});
            });
        case 33:  // from the bottom, squeezing the old picture upwards
            return Places(g, [=](double t, std::vector<Placement>& out) {
                // The old picture is drawn first and squeezed into the part of the frame the new
                // one has not reached yet.
                out.push_back({Pic::From, full, QRectF(0, 0, w, h - t * h)});
                out.push_back({Pic::To, full, QRectF(0, h - t * h, w, t * h)});
            });
        case 34:  // from the top, squeezing the old picture downwards
            return Places(g, [=](double t, std::vector<Placement>& out) {
                out.push_back({Pic::From, full, QRectF(0, t * h, w, h - t * h)});
                out.push_back({Pic::To, full, QRectF(0, 0, w, t * h)});
            });
        case 56:  // each quarter grows from its outer corner
            // Each quarter is scaled from its own outer corner, using the half sizes so the
            // quarters tile the frame at t = 1.
            return Places(g, [=](double t, std::vector<Placement>& out) {
                out.push_back({Pic::To, QRect(0, 0, Lw, Th), QRectF(0, 0, t * Lw, t * Th)});
                out.push_back({Pic::To, QRect(Lw, 0, Rw, Th), QRectF(w - t * Rw, 0, t * Rw, t * Th)});
                out.push_back({Pic::To, QRect(0, Th, Lw, Bh), QRectF(0, h - t * Bh, t * Lw, t * Bh)});
                out.push_back({Pic::To, QRect(Lw, Th, Rw, Bh), QRectF(w - t * Rw, h - t * Bh, t * Rw, t * Bh)});
            });
        default:
            return nullptr;
    }
}

// The new picture moves in at its own size; in a push the old one moves out with it.
std::unique_ptr<Effect> Slide(int style, const Geo& g)
{
    const double w = g.w, h = g.h;
    const int Lw = g.Lw, Rw = g.Rw, Th = g.Th, Bh = g.Bh;
    const QRect full = g.Full();
    // (ox, oy) is where the new picture starts, in frame sizes: it begins one full frame away and
    // reaches its place at t = 1. In a push, the old picture moves the opposite way by the same
    // amount, so the two stay joined. Example: ox = 1, w = 800, t = 0.25: the new picture starts
    // at x = 600 and the old one at -200.
    auto slide = [&](double ox, double oy, bool push) {
        return Places(g, [=](double t, std::vector<Placement>& out) {
            const double r = 1 - t;
            if (push)
                out.push_back({Pic::From, full, QRectF(-ox * t * w, -oy * t * h, w, h)});
            out.push_back({Pic::To, full, QRectF(ox * r * w, oy * r * h, w, h)});
        });
    };
    switch (style) {
        case 3:
            return slide(1, 0, false);
        case 4:
            return slide(-1, 0, false);
        case 20:
            return slide(0, 1, false);
        case 21:
            return slide(0, -1, false);
        case 39:
            return slide(1, 1, false);
        case 40:
            return slide(1, -1, false);
        case 41:
            return slide(-1, -1, false);
        case 42:
            return slide(-1, 1, false);
        case 128:
            return slide(-1, 0, true);  // push right: the new picture comes from the left
        case 129:
            return slide(1, 0, true);
        case 132:
            return slide(0, -1, true);
        case 133:
            return slide(0, 1, true);
        case 29:
            return Places(g, [=](double t, std::vector<Placement>& out) {
                const double r = 1 - t;
                // The top half comes down from above and the bottom half up from below, meeting at
                // row Th.
                out.push_back({Pic::To, QRect(0, 0, g.W, Th), QRectF(0, -r * Th, w, Th)});
                out.push_back({Pic::To, QRect(0, Th, g.W, Bh), QRectF(0, Th + r * Bh, w, Bh)});
            });
        case 57:
            return Places(g, [=](double t, std::vector<Placement>& out) {
                const double r = 1 - t;
                // Each quarter comes in from outside its own corner.
                out.push_back({Pic::To, QRect(0, 0, Lw, Th), QRectF(-r * Lw, -r * Th, Lw, Th)});
                out.push_back({Pic::To, QRect(Lw, 0, Rw, Th), QRectF(Lw + r * Rw, -r * Th, Rw, Th)});
                out.push_back({Pic::To, QRect(0, Th, Lw, Bh), QRectF(-r * Lw, Th + r * Bh, Lw, Bh)});
                out.push_back({Pic::To, QRect(Lw, Th, Rw, Bh), QRectF(Lw + r * Rw, Th + r * Bh, Rw, Bh)});
            });
        default:
            return nullptr;
    }
}

// The new picture slides in and squeezes the old one into the space left.
std::unique_ptr<Effect> PushSqueeze(int style, const Geo& g)
{
    // Only these four styles build an effect; every other style gets null.
    if (style != 130 && style != 131 && style != 134 && style != 135)
        return nullptr;
    const double w = g.w, h = g.h;
    const QRect full = g.Full();
    return Places(g, [=](double t, std::vector<Placement>& out) {
        const double r = 1 - t;
        switch (style) {
            case 130:
                // The new picture slides in from the left at full size while the old one is scaled
                // into the width left on the right. Example: w = 800 at t = 0.25: the new picture
                // covers columns 0..200 and the old one is squeezed into 200..800.
                out.push_back({Pic::To, full, QRectF(-r * w, 0, w, h)});
                out.push_back({Pic::From, full, QRectF(t * w, 0, r * w, h)});
                break;
            case 131:
                out.push_back({Pic::To, full, QRectF(r * w, 0, w, h)});
                out.push_back({Pic::From, full, QRectF(0, 0, r * w, h)});
                break;
            case 134:
                out.push_back({Pic::To, full, QRectF(0, -r * h, w, h)});
                out.push_back({Pic::From, full, QRectF(0, t * h, w, r * h)});
                break;
            default:
                out.push_back({Pic::To, full, QRectF(0, r * h, w, h)});
                out.push_back({Pic::From, full, QRectF(0, 0, w, r * h)});
                break;
        }
    });
}

// The new picture appears behind the old one, which shrinks away into a corner or the middle.
std::unique_ptr<Effect> Contract(int style, const Geo& g)
{
    if (style < 47 || style > 51)
        return nullptr;
    // Anchor of the shrinking picture: top left, bottom left, bottom right, top right, middle.
    static const double ax[] = {0, 0, 1, 1, 0.5}, ay[] = {0, 1, 1, 0, 0.5};
    const double px = ax[style - 47], py = ay[style - 47];
    const double w = g.w, h = g.h;
    const QRect full = g.Full();
    return Places(
        g,
        [=](double t, std::vector<Placement>& out) {
            const double r = 1 - t;
            // With an anchor fraction p, the left edge p × t × w and the width (1 - t) × w keep
            // the point at p of the picture still: p = 1 pins the right edge, 0.5 the centre.
            out.push_back({Pic::From, full, QRectF(px * t * w, py * t * h, r * w, r * h)});
        },
        Pic::To);
}

// The new picture unrolls like a carpet: flat behind the roll, the roll showing the next part
// of the picture mirrored and shaded.
std::unique_ptr<Effect> Unroll(Side from, const Geo& g)
{
    const bool horizontal = from == Left || from == Right, forward = from == Left || from == Top;
    const double len = horizontal ? g.w : g.h;
    const int other = horizontal ? g.H : g.W;
    // The roll is a tenth of the length along the motion, at least one pixel.
    const double roll = std::max(1.0, len / 10);
    return Places(g, [=](double t, std::vector<Placement>& out) {
        // e runs from -roll at t = 0 to len at t = 1, so the roll starts just outside the frame
        // and ends just past the far side.
        const double e = t * (len + roll) - roll;  // edge of the flat part, from the start side
        const int e0 = int(std::floor(std::max(0.0, e)));
        // The roll shows up to one and a half roll lengths of the picture past the flat part,
        // fewer near the far side. Example: len 800 gives roll 80; at t = 0.5, e = 360 and the
        // roll draws 120 source pixels into the 80 pixels from 360 to 440.
        const int srcLen = int(std::min(len - e0, std::ceil(roll * 1.5)));
        // Spans measured from the start side, turned into frame rectangles.
        auto rect = [&](double a, double length) {
            // Positions are measured from the start side; for the right and bottom sides they are
            // mirrored from the far end.
            const double s = forward ? a : len - a - length;
            return horizontal ? QRectF(s, 0, length, other) : QRectF(0, s, other, length);
        };
        auto srcRect = [&](int a, int length) {
            const int s = forward ? a : int(len) - a - length;
            return horizontal ? QRect(s, 0, length, other) : QRect(0, s, other, length);
        };
        if (e0 > 0)
            out.push_back({Pic::To, srcRect(0, e0), rect(0, e0)});
        if (srcLen > 0)
            out.push_back({Pic::To, srcRect(e0, srcLen), rect(e, roll), horizontal, !horizontal, true});
    });
}

// Strips of the new picture fly in one after the other and build it up.
std::unique_ptr<Effect> BuildUp(bool fromRight, const Geo& g)
{
    constexpr int N = 8;
    const int W = g.W, H = g.H;
    const double w = g.w, h = g.h;
    return Places(g, [=](double t, std::vector<Placement>& out) {
        // Each strip moves for 0.3 of the run. The starts are spread evenly from 0 to 0.7, so the
        // last strip starts at 0.7 and lands exactly at t = 1.
        const double dur = 0.3;
        for (int k = 0; k < N; ++k) {
            const int i = fromRight ? k : N - 1 - k;  // strips settle starting at the far side
            // Integer strip edges; the last one ends at W, so the strips tile the frame.
            const int x0 = i * W / N, x1 = (i + 1) * W / N;
            const double l = Clamp01((t - k * (1 - dur) / (N - 1)) / dur);
            if (l <= 0 || x1 <= x0)
                continue;
            // From the right, a strip starts just past the right edge (x = w) and moves to x0;
            // from the left, it starts with its right edge at 0 (x = x0 - x1) and moves right.
            const double x = fromRight ? x0 + (1 - l) * (w - x0) : x0 - (1 - l) * x1;
            out.push_back({Pic::To, QRect(x0, 0, x1 - x0, H), QRectF(x, 0, x1 - x0, h)});
        }
    });
}

// Bars of the new picture slide in, each with its own start.
std::unique_ptr<Effect> Bars(int style, const Geo& g)
{
    // Sides of even and odd bars (Left/Right for horizontal bars, Top/Bottom for vertical
    // ones), the starts of even and odd bars and the random spread of the starts.
    struct Spec {
        bool horizontal;
        Side even, odd;
        double evenStart, oddStart, spread;
    };
    Spec s;
    switch (style) {
        case 60:
            // Fields in order: horizontal, even side, odd side, even start, odd start, spread.
            s = {true, Right, Right, 0, 0, 0.5};
            break;
        case 61:
            s = {true, Left, Left, 0, 0, 0.5};
            break;
        case 62:
            s = {true, Left, Right, 0, 0.4, 0.1};
            break;
        case 63:
            s = {true, Right, Left, 0, 0.4, 0.1};
            break;
        case 64:
            s = {true, Left, Right, 0, 0, 0.5};
            break;
        case 71:
            s = {false, Bottom, Bottom, 0, 0, 0.5};
            break;
        case 72:
            s = {false, Top, Top, 0, 0, 0.5};
            break;
        case 73:
            s = {false, Top, Bottom, 0, 0.4, 0.1};
            break;
        case 74:
            s = {false, Bottom, Top, 0, 0.4, 0.1};
            break;
        case 75:
            s = {false, Top, Bottom, 0, 0, 0.5};
            break;
        default:
            return nullptr;
    }
    constexpr int n = 12;
    // One random start offset per bar, seeded by the style, so a bar gets the same start in every
    // frame.
    const std::vector<float> jitter = RandomTable(n, uint32_t(style));
    const int W = g.W, H = g.H;
    const double w = g.w, h = g.h;
    return Places(g, [=](double t, std::vector<Placement>& out) {
        const double dur = 0.5;
        const int len = s.horizontal ? H : W;
        for (int i = 0; i < n; ++i) {
            // Integer split of the length into n bars that tile it; bars of zero size are skipped.
            const int a = i * len / n, b = (i + 1) * len / n;
            if (b <= a)
                continue;
            const bool even = i % 2 == 0;
            // The latest start is below 0.5, either 0 plus a spread of 0.5 or 0.4 plus 0.1, so
            // with a duration of 0.5 every bar is in place by t = 1.
            const double start = (even ? s.evenStart : s.oddStart) + jitter[size_t(i)] * s.spread;
            const double r = 1 - Clamp01((t - start) / dur);
            // A bar that has not started yet is not drawn.
            if (r >= 1)
                continue;
            const Side side = even ? s.even : s.odd;
            if (s.horizontal) {
                // Horizontal bars span the full width and slide along x from their side; vertical
                // bars span the height and slide along y.
                const double x = side == Left ? -r * w : r * w;
                out.push_back({Pic::To, QRect(0, a, W, b - a), QRectF(x, a, w, b - a)});
            } else {
                const double y = side == Top ? -r * h : r * h;
                out.push_back({Pic::To, QRect(a, 0, b - a, H), QRectF(a, y, b - a, h)});
            }
        }
    });
}

std::unique_ptr<Effect> Rotations(int style, const Geo& g)
{
    const QSize size(g.W, g.H);
    const double w = g.w, h = g.h, cx = w / 2, cy = h / 2;
    switch (style) {
        case 119:
            return std::make_unique<PivotEffect>(size, 0);
        case 120:
            return std::make_unique<PivotEffect>(size, 1);
        case 121:
            return std::make_unique<PivotEffect>(size, 2);
        case 122:
            return std::make_unique<PivotEffect>(size, 3);
        case 149:  // a rectangle turning half a turn as it grows to the frame
            return std::make_unique<PolygonEffect>(size, [=](double t, std::vector<Polygon>& out) {
                // Starts half a turn round at zero size and ends upright, filling the frame, at t
                // = 1.
                const double a = (1 - t) * Pi, c = std::cos(a), s = std::sin(a);
                const double hw = t * w / 2, hh = t * h / 2;
                const double corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
                Polygon p;
                for (const auto& k : corners) p.emplace_back(cx + k[0] * c - k[1] * s, cy + k[0] * s + k[1] * c);
                out.push_back(std::move(p));
            });
        case 150:  // a five-pointed star turning as it grows until its inner corners leave the frame
            return std::make_unique<PolygonEffect>(size, [=](double t, std::vector<Polygon>& out) {
                // Ten points alternate between the outer radius and 0.45 of it, so at t = 1 the
                // inner corners lie at 1.02 half-diagonals, just outside the frame, and the frame
                // is fully covered.
                const double inner = 0.45, outer = t * std::hypot(cx, cy) / inner * 1.02;
                // Starts pointing straight up (y grows downward) and turns one full turn over the
                // transition.
                const double a0 = t * 2 * Pi - Pi / 2;
                Polygon p;
                for (int k = 0; k < 10; ++k) {
                    const double r = k % 2 ? outer * inner : outer, a = a0 + k * Pi / 5;
                    p.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
                }
                out.push_back(std::move(p));
            });
        default:
            return nullptr;
    }
}

// Wipes with ragged edges: each thin strip has its own lead.
std::unique_ptr<Effect> Maker::Shreds()
{
    if (!((style_ >= 65 && style_ <= 68) || (style_ >= 76 && style_ <= 79) || (style_ >= 100 && style_ <= 109)))
        return nullptr;
    // Strips are at least two pixels thick. Example: a 1000 × 800 frame gives 800 / 200 = 4.
    const int g = std::max(2, std::min(W, H) / 200);  // strip thickness
    // One jitter entry per strip plus one, enough for the partial strip at the end; the row and
    // column tables get different seeds.
    const std::vector<float> rowJit = RandomTable(size_t(H / g + 1), uint32_t(style_) * 2 + 1);
    const std::vector<float> colJit = RandomTable(size_t(W / g + 1), uint32_t(style_) * 2 + 2);
    // Here the distance from the middle is scaled to 0..1.
    auto mid = [](float v) { return std::abs(2 * v - 1); };
    // Horizontal moves use the row jitter, vertical moves the column jitter.
    auto fromLeft = [=](int x, int y) { return 0.75f * fx(x) + 0.25f * rowJit[size_t(y / g)]; };
    auto fromRight = [=](int x, int y) { return 0.75f * (1 - fx(x)) + 0.25f * rowJit[size_t(y / g)]; };
    auto fromTop = [=](int x, int y) { return 0.75f * fy(y) + 0.25f * colJit[size_t(x / g)]; };
    auto fromBottom = [=](int x, int y) { return 0.75f * (1 - fy(y)) + 0.25f * colJit[size_t(x / g)]; };
    auto outOfMiddle = [=](int x, int y) { return 0.75f * mid(fx(x)) + 0.25f * rowJit[size_t(y / g)]; };
    auto inToMiddle = [=](int x, int y) { return 0.75f * (1 - mid(fx(x))) + 0.25f * rowJit[size_t(y / g)]; };
    auto outOfHorizon = [=](int x, int y) { return 0.75f * mid(fy(y)) + 0.25f * colJit[size_t(x / g)]; };
    auto inToHorizon = [=](int x, int y) { return 0.75f * (1 - mid(fy(y))) + 0.25f * colJit[size_t(x / g)]; };
    // The smaller moment wins, so a pixel shows the new picture as soon as either front has passed
    // it.
    auto both = [this](auto a, auto b) { return Threshold([=](int x, int y) { return std::min(a(x, y), b(x, y)); }); };
    switch (style_) {
        case 65:
            return Threshold(fromRight);
        case 66:
            return Threshold(fromLeft);
        case 67:
            return Threshold(outOfMiddle);
        case 68:
            return Threshold(inToMiddle);
        case 76:
            return Threshold(fromBottom);
        case 77:
            return Threshold(fromTop);
        case 78:
            return Threshold(outOfHorizon);
        case 79:
            return Threshold(inToHorizon);
        case 100:
            return both(fromBottom, fromRight);
        case 101:
            return both(fromTop, fromRight);
        case 102:
            return both(fromBottom, fromLeft);
        case 103:
            return both(fromTop, fromLeft);
        case 104:
            return both(outOfHorizon, fromRight);
        case 105:
            return both(outOfHorizon, fromLeft);
        case 106:
            return both(fromBottom, outOfMiddle);
        case 107:
            return both(fromTop, outOfMiddle);
        case 108:
            return both(outOfHorizon, outOfMiddle);
        case 109:
            return both(inToHorizon, inToMiddle);
        default:
            return nullptr;
    }
}

// Horizontal bands wipe across and vertical bands wipe down or up; the new picture shows
// where either has passed, a lattice that closes up.
std::unique_ptr<Effect> Maker::CrissCross()
{
    // Sides: 0 first side only (left / top), 1 second side only (right / bottom),
    // 2 alternating with even bands from the first side, 3 alternating with even bands from the
    // second side. A cascade delays the bands by their distance from the corner.
    struct Spec {
        int hSide, vSide;
        bool cascade;
    };
    static const Spec specs[] = {
        {1, 1, false}, {1, 0, false}, {0, 1, false}, {0, 0, false},  // 86..89
        {2, 2, true},  {2, 3, true},  {3, 2, true},  {3, 3, true},   // 90..93 bounce
        {1, 2, false}, {0, 2, false}, {2, 1, false}, {2, 0, false},  // 94..97
        {2, 2, false}, {2, 3, false},                                // 98, 99
    };
    if (style_ < 86 || style_ > 99)
        return nullptr;
    // specs is indexed from style 86 and has one entry for each style from 86 to 99.
    const Spec s = specs[style_ - 86];
    // Bands are a tenth of the smaller side, at least 4 pixels; the band counts round up to cover
    // a partial last band.
    const int band = std::max(4, std::min(W, H) / 10);
    const int nh = (H + band - 1) / band, nv = (W + band - 1) / band;
    // The corner a cascade starts from: the sides of the named corner.
    const bool cornerRight = s.hSide == 1 || s.hSide == 3, cornerBottom = s.vSide == 1 || s.vSide == 3;
    auto fromFirst = [](int side, int i) { return side == 0 || (side == 2 && i % 2 == 0) || (side == 3 && i % 2); };
    auto delay = [=](int i, int n, bool reverse) {
        if (!s.cascade)
            return i % 2 ? 0.3f : 0.0f;
        const int k = reverse ? n - 1 - i : i;
        // With a cascade the delay grows from 0 to 0.3 across the bands, reversed when the
        // starting corner is on the far side.
        return 0.3f * float(k) / float(std::max(1, n - 1));
    };
    return Threshold([=](int x, int y) {
        const int i = y / band, j = x / band;
        const float u = fromFirst(s.hSide, i) ? fx(x) : 1 - fx(x);
        const float v = fromFirst(s.vSide, j) ? fy(y) : 1 - fy(y);
        // Horizontal band i wipes across in x, vertical band j wipes down or up in y; the minimum
        // shows the new picture where either has passed.
        const float th = 0.7f * u + delay(i, nh, cornerBottom);
        const float tv = 0.7f * v + delay(j, nv, cornerRight);
        return std::min(th, tv);
    });
}

std::unique_ptr<Effect> Maker::Blinds()
{
    switch (style_) {
        case 136: {
            const int b = std::max(2, W / 16);
            // Every slat of width b opens from its left edge at the same time. Example: W = 160
            // gives b = 10, and column 13 gets moment 0.3.
            return Threshold([=](int x, int) { return float(x % b) / b; });
        }
        case 137: {
            const int b = std::max(2, H / 12);
            return Threshold([=](int, int y) { return float(y % b) / b; });
        }
        case 138:
        case 139:
        case 140:
        case 141: {
            // Slats of uneven widths opening one after the other from one side.
            const bool vertical = style_ <= 139, reverse = style_ == 139 || style_ == 141;
            const int len = vertical ? W : H;
            const double mean = std::max(2.0, len / 14.0);
            std::vector<float> at(static_cast<size_t>(len));  // moment of each column (or row)
            // Each slat is at least one pixel wide, so there are at most len slats and the len + 1
            // random widths always suffice.
            const std::vector<float> widths = RandomTable(size_t(len) + 1, uint32_t(style_));
            int start = 0;
            for (size_t k = 0; start < len; ++k) {
                // Widths vary from half to one and a half times the mean.
                const int width = std::max(1, int(mean * (0.5 + widths[k])));
                const int end = std::min(len, start + width);
                for (int p = start; p < end; ++p) {
                    const float pos = float(p - start) / float(width);
                    const float lead = float(start) / float(len);
                    // Half of the moment comes from the position within the slat and half from
                    // where the slat starts, so later slats open later and each opens across its
                    // own width.
                    at[size_t(reverse ? len - 1 - p : p)] = 0.5f * pos + 0.5f * lead;
                }
                start = end;
            }
            if (vertical)
                return Threshold([at](int x, int) { return at[size_t(x)]; });
            return Threshold([at](int, int y) { return at[size_t(y)]; });
        }
        default:
            return nullptr;
    }
}

// Round and angular shapes growing from a point, a corner or a line.
std::unique_ptr<Effect> Maker::Shapes()
{
    const float cx = W / 2.0f, cy = H / 2.0f;
    auto dist = [](float dx, float dy) { return std::sqrt(dx * dx + dy * dy); };
    // Angle clockwise from twelve o'clock, in [0, 1) turns.
    auto turn = [=](int x, int y) {
        // atan2 of (dx, -dy) measures the angle from straight up, turning clockwise on screen.
        // Example: a pixel directly right of the centre gives a quarter turn, 0.25.
        const float a = std::atan2(x + 0.5f - cx, -(y + 0.5f - cy));
        return float(a < 0 ? a / (2 * Pi) + 1 : a / (2 * Pi));
    };
    auto frac = [](float v) { return v - std::floor(v); };
    switch (style_) {
        case 58:
            // Position plus a parabola in the distance from the middle row, so the middle leads
            // and the top and bottom edges lag by up to a quarter, giving a curved edge.
            return Threshold([=](int x, int y) { return 0.75f * fx(x) + 0.25f * std::pow(2 * fy(y) - 1, 2.0f); });
        case 59:
            return Threshold([=](int x, int y) { return 0.75f * (1 - fx(x)) + 0.25f * std::pow(2 * fy(y) - 1, 2.0f); });
        case 69:
            return Threshold([=](int x, int y) { return 0.75f * fy(y) + 0.25f * std::pow(2 * fx(x) - 1, 2.0f); });
        case 70:
            return Threshold([=](int x, int y) { return 0.75f * (1 - fy(y)) + 0.25f * std::pow(2 * fx(x) - 1, 2.0f); });
        case 80:
            // Distance from a corner, so a quarter circle grows from the top left; the next three
            // cases use the other corners.
            return Threshold([=](int x, int y) { return dist(x + 0.5f, y + 0.5f); });
        case 81:
            return Threshold([=](int x, int y) { return dist(W - x - 0.5f, y + 0.5f); });
        case 82:
            return Threshold([=](int x, int y) { return dist(x + 0.5f, H - y - 0.5f); });
        case 83:
            return Threshold([=](int x, int y) { return dist(W - x - 0.5f, H - y - 0.5f); });
        case 84:
            return Threshold([=](int x, int y) { return dist(x + 0.5f - cx, y + 0.5f - cy); });
        case 85:
            return Threshold([=](int x, int y) { return -dist(x + 0.5f - cx, y + 0.5f - cy); });
        case 114:
        case 115: {
            // A double hand lying on the diagonal from top left to bottom right sweeps half a turn.
            const float a0 = std::atan2(float(H), float(W));
            const bool clockwise = style_ == 115;
            return Threshold([=](int x, int y) {
                const float a = std::atan2(y + 0.5f - cy, x + 0.5f - cx);  // clockwise on screen
                const float d = clockwise ? a - a0 : a0 - a;
                // Dividing by Pi and keeping the fraction gives angles half a turn apart the same
                // moment, so two opposite hands sweep together and each covers half a turn.
                return frac(float(d / Pi));
            });
        }
        case 116: {  // rays sweeping clockwise while they grow out from the centre
            const float rmax = dist(cx, cy);
            return Threshold([=](int x, int y) {
                // The fraction of twelve times the turn makes twelve rays, each sweeping a twelfth
                // of a turn; the radius term makes them grow outward as they sweep.
                return 0.5f * frac(turn(x, y) * 12) + 0.5f * dist(x + 0.5f - cx, y + 0.5f - cy) / rmax;
            });
        }
        case 143:
            return Threshold([=](int x, int y) { return turn(x, y); });
        case 144:
            // The fraction turns 1 - 0 into 0, so the sweep starts at twelve o'clock and runs
            // anticlockwise.
            return Threshold([=](int x, int y) { return frac(1 - turn(x, y)); });
        default:
            return nullptr;
    }
}

// Patterns of small pieces: speckles, squares, triangles, rings and rectangles.
std::unique_ptr<Effect> Maker::Patterns()
{
    const uint32_t seed = uint32_t(style_);
    switch (style_) {
        case 123:
        case 124:
        case 125:
        case 126: {
            const int dir = style_ - 123;  // from right, left, bottom, top
            return Threshold([=](int x, int y) {
                const float d = dir == 0 ? 1 - fx(x) : dir == 1 ? fx(x) : dir == 2 ? 1 - fy(y) : fy(y);
                // Speckles are 2 × 2 pixels, since the hash takes halved coordinates; 0.65 of the
                // moment follows the direction and 0.35 is noise.
                return 0.65f * d + 0.35f * Hash01(uint32_t(x / 2), uint32_t(y / 2), seed);
            });
        }
        case 127: {
            // Squares are a fourteenth of the smaller side, at least 4 pixels, and each gets its
            // own place in a random order, so no two switch together.
            const int c = std::max(4, std::min(W, H) / 14);
            const int nx = (W + c - 1) / c, ny = (H + c - 1) / c;
            const std::vector<float> order = RandomOrder(size_t(nx) * ny, seed);
            return Threshold([=](int x, int y) { return order[size_t(y / c) * nx + x / c]; });
        }
        case 117: {  // triangles popping in, the front moving to the top left
            const int c = std::max(4, std::min(W, H) / 12);
            const int nx = (W + c - 1) / c, ny = (H + c - 1) / c;
            return Threshold([=](int x, int y) {
                const int i = x / c, j = y / c;
                const float lx = float(x - i * c) / c, ly = float(y - j * c) / c;
                // Each square is cut along its anti-diagonal into an upper-left and a lower-right
                // triangle.
                const int tri = lx + ly < 1 ? 0 : 1;
                // The triangle's centroid sits at one third or two thirds of the cell; 1 minus the
                // mean coordinate makes the bottom right switch first, so the front moves toward
                // the top left.
                const float gx = (i + (tri ? 2.0f : 1.0f) / 3) / nx, gy = (j + (tri ? 2.0f : 1.0f) / 3) / ny;
                // i × 2 + tri gives each triangle its own hash input.
                return 0.7f * (1 - (gx + gy) / 2) + 0.3f * Hash01(uint32_t(i * 2 + tri), uint32_t(j), seed);
            });
        }
        case 142: {  // rectangular rings, each drawn round at its own moment
            constexpr int rings = 16;
            const std::vector<float> order = RandomOrder(rings, seed);
            const float cx = W / 2.0f, cy = H / 2.0f;
            return Threshold([=](int x, int y) {
                const float dx = (x + 0.5f - cx) / cx, dy = (y + 0.5f - cy) / cy;
                // The larger of the two normalised distances from the centre picks one of 16
                // rectangular rings; the outer edge is clamped into the last ring.
                const int ring = std::min(rings - 1, int(std::max(std::abs(dx), std::abs(dy)) * rings));
                // atan2 returns -pi..pi, so this angle runs from 0 to 1 around the centre, and
                // each ring is drawn round during its share of the transition.
                const float around = float(std::atan2(dy, dx) / (2 * Pi) + 0.5);
                return 0.6f * order[size_t(ring)] + 0.4f * around;
            });
        }
        case 145:
        case 146:
        case 147:
        case 148: {  // cells growing from their centres in a wave across the picture
            const int c = std::max(4, std::min(W, H) / 9);
            const int dir = style_ - 145;  // from left, right, top, bottom
            return Threshold([=](int x, int y) {
                const int i = x / c, j = y / c;
                // Cell centres are clamped to the frame, so a partial cell at the right or bottom
                // edge still grows from a point inside the picture.
                const float ccx = std::min(float(W), (i + 0.5f) * c), ccy = std::min(float(H), (j + 0.5f) * c);
                const float lx = std::abs(x + 0.5f - ccx) / (c / 2.0f), ly = std::abs(y + 0.5f - ccy) / (c / 2.0f);
                const float wave = dir == 0 ? ccx / W : dir == 1 ? 1 - ccx / W : dir == 2 ? ccy / H : 1 - ccy / H;
                // The larger of the two distances from the cell centre grows the cell as a square;
                // the wave term makes the cells start one after another across the picture.
                return 0.55f * wave + 0.45f * std::max(lx, ly);
            });
        }
        default:
            return nullptr;
    }
}

}  // namespace

QString StyleName(int style)
{
    // Numbers outside 0..LastStyle give an empty string.
    if (style < 0 || style > LastStyle)
        return {};
    return QString::fromLatin1(kStyleNames[size_t(style)]);
}

std::unique_ptr<Effect> MakeEffect(int style, QSize size)
{
    // Styles outside FirstEffectStyle..LastStyle give null, so callers must handle a missing
    // effect.
    if (style < FirstEffectStyle || style > LastStyle)
        return nullptr;
    // Negative sizes are clamped to zero; each engine indexes rows and columns with the size fixed
    // here, so the effect must be rendered with pictures of that size.
    size = size.expandedTo(QSize(0, 0));
    const Geo g(size);
    // The families are tried in order and the first that returns an effect wins; the remaining
    // styles are chosen by number below or go to the threshold maker, which returns null for any
    // style it does not know.
    for (auto family : {&Expand, &Slide, &PushSqueeze, &Contract, &Bars, &Rotations}) {
        if (auto e = family(style, g))
            return e;
    }
    switch (style) {
        case 14:
            return Unroll(Left, g);
        case 15:
            return Unroll(Right, g);
        case 31:
            return Unroll(Top, g);
        case 32:
            return Unroll(Bottom, g);
        case 16:
            return BuildUp(true, g);
        case 17:
            return BuildUp(false, g);
        case 118:
            return std::make_unique<FadeEffect>(size);
        default:
            return Maker(style, size).Make();
    }
}

void RenderFrameAt(Effect& effect, double t, const QImage& from, const QImage& to, QImage& out)
{
    // The output is reallocated only when its size or format does not match; otherwise its storage
    // is reused from frame to frame.
    if (out.size() != from.size() || out.format() != QImage::Format_RGB32)
        out = QImage(from.size(), QImage::Format_RGB32);
    // A null old picture leaves the output null and draws nothing.
    if (from.isNull())
        return;
    // At or before the start the old picture is copied and the effect is not called, so Render
    // only ever sees t strictly between 0 and 1.
    if (t <= 0) {
        for (int y = 0; y < from.height(); ++y)
            CopyPx(reinterpret_cast<Px*>(out.scanLine(y)), reinterpret_cast<const Px*>(from.constScanLine(y)),
                   from.width());
    } else if (t >= 1) {
        // At or past the end the new picture is copied, row by row, with its own dimensions.
        for (int y = 0; y < to.height(); ++y)
            CopyPx(reinterpret_cast<Px*>(out.scanLine(y)), reinterpret_cast<const Px*>(to.constScanLine(y)),
                   to.width());
    } else {
        // Both pictures are assumed to be 32-bit images of the effect's size.
        effect.Render(t, from, to, out);
    }
}

void RenderFrame(Effect& effect, int progress, const QImage& from, const QImage& to, QImage& out)
{
    // progress is a percentage. Example: 37 gives t = 0.37, while 0 or less and 100 or more give
    // the old and new pictures unchanged.
    RenderFrameAt(effect, progress / 100.0, from, to, out);
}

}  // namespace picshow
