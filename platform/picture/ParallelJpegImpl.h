#pragma once
// What the parallel JPEG decoder's parts share: Huffman tables, the bit reader, the reduced
// inverse DCT, and the decoder's state. Only ParallelJpeg*.cpp include it.
#include "platform/picture/ParallelJpeg.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace platform {
namespace jpeg {

constexpr int kLutBits = 9;

// The natural (row-major) index of each zig-zag position.
constexpr uint8_t kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct HuffmanTable {
    bool defined = false;
    uint16_t lut[1 << kLutBits] = {};  // (length << 8) | symbol for codes of up to kLutBits bits
    int maxcode[17] = {};              // the last code of each length, -1 for none
    int valptr[17] = {};               // index of a length's first value, minus its first code
    int count = 0;
    uint8_t values[256] = {};
    // For AC codes of up to kLutBits bits, what moving past one takes: the bits of the code and
    // its value (low 5 bits), the zig-zag positions it covers (next 5), and whether it ends the
    // block or is the run of 16 zeros.
    uint16_t skip[1 << kLutBits] = {};
};

constexpr unsigned kSkipEnd = 1u << 10;
constexpr unsigned kSkipZeros = 1u << 11;

// Builds the decoding tables; false for a table libjpeg would reject too or that is unusual.
inline bool BuildTable(HuffmanTable& t, const uint8_t* counts, const uint8_t* values, int n, bool dc)
{
    t = HuffmanTable();
    int code = 0, k = 0;
    for (int l = 1; l <= 16; ++l) {
        const int c = counts[l - 1];
        t.valptr[l] = k - code;
        t.maxcode[l] = c ? code + c - 1 : -1;
        for (int i = 0; i < c; ++i, ++code, ++k) {
            if (code >= (1 << l) - 1)  // over-full, or the code of all ones
                return false;
            if (l <= kLutBits) {
                const int run = values[k] >> 4, size = values[k] & 15;
                const unsigned covered = size ? unsigned(run + 1) : run == 15 ? 16u : 0u;
                const unsigned flags = size ? 0 : run == 15 ? kSkipZeros : kSkipEnd;
                const int shift = kLutBits - l;
                for (int j = 0; j < (1 << shift); ++j) {
                    t.lut[(code << shift) | j] = uint16_t(l << 8 | values[k]);
                    t.skip[(code << shift) | j] = uint16_t(unsigned(l + size) | covered << 5 | flags);
                }
            }
        }
        code <<= 1;
    }
    for (int i = 0; i < n; ++i) {
        if (dc && values[i] > 11)
            return false;
        t.values[i] = values[i];
    }
    t.count = n;
    t.defined = true;
    return true;
}

// Reads the coded data through a 64-bit buffer whose bits are left-aligned.
class BitReader {
public:
    BitReader(const uint8_t* data, uint64_t pos) : data_(data), next_(pos >> 3)
    {
        Refill();
        Consume(int(pos & 7));
    }
    // The bit the reader stands at.
    uint64_t Pos() const { return next_ * 8 - uint64_t(count_); }
    // Makes at least 56 bits ready. The bytes beyond those counted are loaded again next time.
    void Refill()
    {
        buf_ |= qFromBigEndian<quint64>(data_ + next_) >> count_;
        next_ += uint64_t((63 - count_) >> 3);
        count_ |= 56;
    }
    uint64_t Bits() const { return buf_; }
    void Consume(int n)
    {
        buf_ <<= n;
        count_ -= n;
    }
    // The next n bits (0 to 32) as a number, first bit highest.
    uint32_t Take(int n)
    {
        if (count_ < n)
            Refill();
        const auto v = uint32_t(n ? buf_ >> (64 - n) : 0);
        Consume(n);
        return v;
    }

private:
    const uint8_t* data_;
    uint64_t next_;
    uint64_t buf_ = 0;
    int count_ = 0;
};

inline bool SlowSymbol(const HuffmanTable& t, uint64_t bits, int& len, int& sym)
{
    for (int l = kLutBits + 1; l <= 16; ++l) {
        const int code = int(bits >> (64 - l));
        if (code <= t.maxcode[l]) {
            const int i = t.valptr[l] + code;
            if (i < 0 || i >= t.count)
                return false;
            len = l;
            sym = t.values[i];
            return true;
        }
    }
    return false;
}

// The symbol whose code starts the (left-aligned) bits, and the code's length.
inline bool Symbol(const HuffmanTable& t, uint64_t bits, int& len, int& sym)
{
    const unsigned e = t.lut[bits >> (64 - kLutBits)];
    if (e) {
        len = int(e >> 8);
        sym = int(e & 0xFF);
        return true;
    }
    return SlowSymbol(t, bits, len, sym);
}

// The value of s extra bits (bits left-aligned after the code of length len).
inline int Extra(uint64_t bits, int len, int s)
{
    const auto v = int((bits << len) >> (64 - s));
    // Without a branch (the sign is as good as random): v when its top bit is set, else
    // v - 2^s + 1.
    return v + ((((v >> (s - 1)) & 1) - 1) & (1 - (1 << s)));
}

// For an output of n pixels from one 8-pixel block: basis[x][u] = C(u)/2 cos((2x+1)u pi / 2n),
// the 8-point inverse DCT sampled at the centres of n equal cells, with the frequencies below n.
struct Basis {
    float a[16][8];
};

inline const Basis* Bases()
{
    static const std::array<Basis, 17> bases = [] {
        std::array<Basis, 17> b{};
        for (int n = 1; n <= 16; ++n)
            for (int x = 0; x < n; ++x)
                for (int u = 0; u < 8; ++u) {
                    const double c = u == 0 ? std::sqrt(0.5) : 1.0;
                    b[size_t(n)].a[x][u] = float(c / 2 * std::cos((2 * x + 1) * u * M_PI / (2 * n)));
                }
        return b;
    }();
    return bases.data();
}

struct Component;
using InverseDctFn = void (*)(int32_t* coef, const Component& c, unsigned rows, float* out);

struct Component {
    int id = 0, h = 1, v = 1, tq = 0, td = 0, ta = 0;
    // Set for a decode: the output pixels of one block, the coefficients that make them.
    int nx = 0, ny = 0, kx = 0, ky = 0;
    // By zig-zag position: where a coefficient is kept (64: not needed, dropped) and the bit
    // of its row (0 when not needed).
    uint8_t slot[64] = {};
    uint8_t rowBit[64] = {};
    int lastNeeded = 0;  // the last zig-zag position needed
    float q[64] = {};    // dequantisation, natural order
    InverseDctFn inverseDct = nullptr;
};

// Moving past AC codes two at a time: for each kPairBits bits, the first one or two codes (with
// their values) that lie wholly within them. Per code, 12 bits: the bits it takes (5), the
// zig-zag positions it covers (5), whether it ends the block, whether it is the run of 16 zeros;
// the second code's above the first's (0 when there is none). 0: not even one code.
constexpr int kPairBits = 13;

inline uint32_t PairCode(const HuffmanTable& t, uint64_t bits, int room)
{
    int len = 0, rs = 0;
    if (!Symbol(t, bits, len, rs))
        return 0;
    const int run = rs >> 4, size = rs & 15;
    if (len + size > room)
        return 0;
    const unsigned covered = size ? unsigned(run + 1) : run == 15 ? 16u : 0u;
    const unsigned flags = size ? 0 : run == 15 ? kSkipZeros : kSkipEnd;
    return unsigned(len + size) | covered << 5 | flags;
}

inline std::vector<uint32_t> PairTable(const HuffmanTable& t)
{
    std::vector<uint32_t> pairs(size_t(1) << kPairBits);
    for (size_t p = 0; p < pairs.size(); ++p) {
        const uint64_t bits = uint64_t(p) << (64 - kPairBits);
        const uint32_t first = PairCode(t, bits, kPairBits);
        if (!first || (first & kSkipEnd)) {
            pairs[p] = first;
            continue;
        }
        const int used = int(first & 31);
        const uint32_t second = PairCode(t, bits << used, kPairBits - used);
        pairs[p] = first | second << 12;
    }
    return pairs;
}

struct BlockPlan {
    const HuffmanTable* dc;
    const HuffmanTable* ac;
    const uint32_t* acPairs;
    int comp;
    int offset;  // of the block's output in the MCU's component plane
    int bx, by;  // the block's place in the component's share of the MCU
};

// One scan of a progressive file: its components (frame indexes), the band of zig-zag
// positions it codes, the bit it codes them to, and its coded data (stuffing removed).
struct ProgressiveScan {
    std::vector<int> comps;
    int ss = 0, se = 0, ah = 0, al = 0;
    std::vector<HuffmanTable> tables;  // one a component, in scan order; none for DC refinement
    int restartInterval = 0;
    size_t start = 0, length = 0;                  // in the file
    std::vector<std::pair<size_t, int>> restarts;  // offset from start and number of each marker
    bool Dc() const { return ss == 0; }
};

// Where decoding stands at the start of an MCU: the bit, the MCUs decoded, the DC predictors.
struct Mark {
    uint64_t pos = 0;
    int64_t mcu = 0;
    std::array<int, 3> dc{};
};

// Decoding under way from a mark.
struct Cursor {
    Cursor(const uint8_t* data, const Mark& m) : bits(data, m.pos), mcu(m.mcu), dc(m.dc) {}
    Mark Here() const { return Mark{bits.Pos(), mcu, dc}; }

    BitReader bits;
    int64_t mcu;
    std::array<int, 3> dc;
};

// A run of MCUs decoded from a known state: the unit of work of the real decoding.
struct Chunk {
    Mark start;
    int64_t count = 0;
    uint64_t end = 0;      // where the run must end
    bool endExact = true;  // exactly there (else at most there: padding bits before a marker)
};

// An MCU's samples of each component, at most 4 x 7 pixels a side.
constexpr int kPlaneStride = 32;

// Pixels of samples held: a stretch of a row of MCUs, made pixels at once in long runs.
constexpr int kHeldWidth = 1024;

// What one thread needs to decode MCUs.
struct Workspace {
    int32_t coef[65] = {};  // kept zero between blocks; the last takes what is not needed
    float planes[3][kPlaneStride * kPlaneStride];
    // The samples of MCUs of one row, from..to in pixels, not yet made pixels.
    std::unique_ptr<float[]> held{new (std::nothrow) float[3 * kPlaneStride * kHeldWidth]};
    int heldRow = -1, heldFrom = 0, heldTo = 0;
    float* Held(int comp, int y) { return held.get() + (comp * kPlaneStride + y) * kHeldWidth; }
};

// Dequantises and transforms one block into NX x NY samples (level shift not added) and
// clears the coefficients it used. NX and NY are fixed so that the loops unroll; NY 0 takes
// the component's c.ny.
template <int NX, int NY>
inline void InverseDctN(int32_t* coef, const Component& c, unsigned rows, float* out)
{
    constexpr int KX = NX < 8 ? NX : 8;
    const int ny = NY > 0 ? NY : c.ny;
    const int ky = NY > 0 ? (NY < 8 ? NY : 8) : c.ky;
    if (rows == 1) {
        bool dcOnly = true;
        for (int u = 1; u < KX; ++u) dcOnly = dcOnly && coef[u] == 0;
        if (dcOnly) {
            const float value = float(coef[0]) * c.q[0] * 0.125f;
            coef[0] = 0;
            for (int y = 0; y < ny; ++y) std::fill(out + y * kPlaneStride, out + y * kPlaneStride + NX, value);
            return;
        }
    }
    const Basis& bx = Bases()[NX];
    const Basis& by = Bases()[ny];
    float t[8][NX];
    int used[8];
    int n = 0;
    for (int v = 0; v < ky; ++v) {
        if (!(rows >> v & 1))
            continue;
        int32_t* row = coef + 8 * v;
        const float* q = c.q + 8 * v;
        float f[KX];
        for (int u = 0; u < KX; ++u) {
            f[u] = float(row[u]) * q[u];
            row[u] = 0;
        }
        for (int x = 0; x < NX; ++x) {
            float sum = 0;
            for (int u = 0; u < KX; ++u) sum += f[u] * bx.a[x][u];
            t[n][x] = sum;
        }
        used[n++] = v;
    }
    for (int y = 0; y < ny; ++y) {
        float o[NX] = {};
        for (int i = 0; i < n; ++i) {
            const float w = by.a[y][used[i]];
            for (int x = 0; x < NX; ++x) o[x] += w * t[i][x];
        }
        std::memcpy(out + y * kPlaneStride, o, sizeof o);
    }
}

// A block's transform for nx x ny samples: with both sizes fixed for the usual shapes (square,
// and halved or doubled rows, as the samplings give them), with the rows' count read from the
// component otherwise.
template <int NY, size_t... N>
constexpr std::array<InverseDctFn, sizeof...(N)> InverseDctTable(std::index_sequence<N...>)
{
    return {{&InverseDctN < int(N) + 1, NY == 1   ? int(N) + 1
                                        : NY == 2 ? (int(N) + 1) / 2
                                        : NY == 3 ? 2 * (int(N) + 1)
                                                  : 0 > ...}};
}

inline InverseDctFn InverseDctFor(int nx, int ny)
{
    static constexpr auto square = InverseDctTable<1>(std::make_index_sequence<16>());
    static constexpr auto half = InverseDctTable<2>(std::make_index_sequence<16>());
    static constexpr auto twice = InverseDctTable<3>(std::make_index_sequence<8>());
    static constexpr auto any = InverseDctTable<0>(std::make_index_sequence<16>());
    const auto i = size_t(nx - 1);
    if (ny == nx)
        return square[i];
    if (2 * ny == nx && nx % 2 == 0)
        return half[i];
    if (ny == 2 * nx && nx <= 8)
        return twice[i];
    return any[i];
}

// (On values, not references as std::min and std::max take them: so the compiler can make vector
// operations of the loops that use it.)
inline float Clamp(float v, float low, float high)
{
    const float atLeast = v < low ? low : v;
    return atLeast > high ? high : atLeast;
}

inline uchar ToByte(float v)
{
    return uchar(int(Clamp(v, 0.0f, 255.0f) + 0.5f));
}

// n pixels of a row from their samples (luma without its level shift) to BGR bytes.
inline void RowToBgr(const float* py, const float* pb, const float* pr, int n, uchar* o)
{
    // Short rows (an MCU's) a pixel at a time.
    constexpr int kStretch = 64;
    if (n < 16 || !pb) {
        for (int x = 0; x < n; ++x, o += 3) {
            if (!pb) {
                o[0] = o[1] = o[2] = ToByte(py[x] + 128.0f);
                continue;
            }
            const float luma = Clamp(py[x] + 128.0f, 0.0f, 255.0f);
            const float cb = Clamp(pb[x], -128.0f, 127.0f);
            const float cr = Clamp(pr[x], -128.0f, 127.0f);
            o[0] = ToByte(luma + 1.772f * cb);
            o[1] = ToByte(luma - 0.344136f * cb - 0.714136f * cr);
            o[2] = ToByte(luma + 1.402f * cr);
        }
        return;
    }
    // Long ones a stretch at a time: the colours in loops the compiler makes vector operations
    // of, then the bytes in their order.
    uchar blue[kStretch], green[kStretch], red[kStretch];
    for (int x0 = 0; x0 < n; x0 += kStretch) {
        const int m = std::min(kStretch, n - x0);
        for (int x = 0; x < m; ++x) {
            const float luma = Clamp(py[x0 + x] + 128.0f, 0.0f, 255.0f);
            const float cb = Clamp(pb[x0 + x], -128.0f, 127.0f);
            const float cr = Clamp(pr[x0 + x], -128.0f, 127.0f);
            blue[x] = ToByte(luma + 1.772f * cb);
            green[x] = ToByte(luma - 0.344136f * cb - 0.714136f * cr);
            red[x] = ToByte(luma + 1.402f * cr);
        }
        for (int x = 0; x < m; ++x, o += 3) {
            o[0] = blue[x];
            o[1] = green[x];
            o[2] = red[x];
        }
    }
}

}  // namespace jpeg

struct ParallelJpeg::Impl {
    using Component = jpeg::Component;
    using HuffmanTable = jpeg::HuffmanTable;
    using BlockPlan = jpeg::BlockPlan;
    using Cursor = jpeg::Cursor;
    using Workspace = jpeg::Workspace;
    using Chunk = jpeg::Chunk;
    using ProgressiveScan = jpeg::ProgressiveScan;

    std::vector<uint8_t> file;
    int width = 0, height = 0;
    std::vector<Component> comps;  // frame order
    std::vector<int> scanOrder;    // frame indexes in the scan's order
    int quant[4][64] = {};
    bool quantDefined[4] = {};
    HuffmanTable dcTables[4], acTables[4];
    int restartInterval = 0;
    size_t scanStart = 0;
    int hmax = 1, vmax = 1, mcusX = 0, mcusY = 0;

    // After the data is prepared.
    const uint8_t* data = nullptr;
    size_t length = 0;                             // bytes of coded data, stuffing removed
    std::vector<std::pair<size_t, int>> restarts;  // offset and number of each restart marker
    std::vector<BlockPlan> blocks;                 // one MCU's blocks in order
    std::vector<uint32_t> acPairs[4];              // for the AC tables the blocks use
    int eighths = 8, mcuW = 0, mcuH = 0, outW = 0, outH = 0;

    bool ReadHeaders();
    bool ReadFrame(const uint8_t* s, size_t n);
    bool ReadTable(uint8_t marker, const uint8_t* s, size_t n);
    bool ReadHuffman(const uint8_t* s, size_t n);
    bool ReadQuant(const uint8_t* s, size_t n);
    bool ReadScan(const uint8_t* s, size_t n);
    bool CheckSampling();
    bool Unstuff();
    bool UnstuffScan(size_t from, size_t& bytes, std::vector<std::pair<size_t, int>>& markers, size_t& next);
    void Plan(int scale);
    void MakePairs();

    // Progressive files: every scan is read and decoded.
    bool progressive = false;
    std::vector<ProgressiveScan> scans;
    std::vector<std::array<int, 64>> latchedQuant;  // a component's table as at its first scan
    bool ReadScans(size_t at);
    bool ReadProgressiveScan(const uint8_t* s, size_t n, ProgressiveScan& scan);
    int64_t ProgressiveWorkBytes(int scale) const;
    QImage DecodeProgressive(int scale);

    int64_t Mcus() const { return int64_t(mcusX) * mcusY; }
    bool SkipMcu(Cursor& c) const;
    bool DecodeMcu(Cursor& c, Workspace& w, uchar* out, qsizetype bytesPerLine) const;
    void WriteMcu(int64_t mcu, Workspace& w, uchar* out, qsizetype bytesPerLine) const;
    void WriteHeld(Workspace& w, uchar* out, qsizetype bytesPerLine) const;
    bool DecodeChunk(const Chunk& s, Workspace& w, uchar* out, qsizetype bytesPerLine) const;
    std::vector<Chunk> RestartChunks() const;
    std::vector<Chunk> GuessedChunks(int pieces) const;
};

}  // namespace platform
