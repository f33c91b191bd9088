#include "platform/picture/ParallelJpeg.h"

#include "platform/picture/ParallelFor.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace platform {
namespace {

constexpr int kLutBits = 9;
// Zero bytes kept after the coded data. One MCU holds at most 10 blocks of at most 64 codes of
// at most 31 bits, so decoding an MCU that starts inside the data never reads past them, even
// through damaged data: the bit reader needs no bounds check within an MCU.
constexpr size_t kPadding = ParallelJpeg::kSpareBytes;
// MCU starts a piece records from its guessed starting point on, for the piece before it to meet.
constexpr size_t kMarks = 256;
// Less coded data than this is not worth a piece of its own.
constexpr size_t kMinPieceBytes = 64 * 1024;
// Pieces a processor: a few, so that the work evens out when some threads run late.
constexpr int kPiecesPerProcessor = 3;
// Guessing where a piece's MCUs start may decode at most twice the piece's own bits, plus this
// much, in attempts that fail; data that makes it cost more goes to libjpeg.
constexpr uint64_t kGuessSlackBits = 8 * 64 * 1024;
// What an attempt costs beyond the bits it reads.
constexpr uint64_t kAttemptBits = 32;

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
bool BuildTable(HuffmanTable& t, const uint8_t* counts, const uint8_t* values, int n, bool dc)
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

private:
    const uint8_t* data_;
    uint64_t next_;
    uint64_t buf_ = 0;
    int count_ = 0;
};

bool SlowSymbol(const HuffmanTable& t, uint64_t bits, int& len, int& sym)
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

const Basis* Bases()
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

struct BlockPlan {
    const HuffmanTable* dc;
    const HuffmanTable* ac;
    int comp;
    int offset;  // of the block's output in the MCU's component plane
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

// What one thread needs to decode MCUs.
struct Workspace {
    int32_t coef[65] = {};  // kept zero between blocks; the last takes what is not needed
    float planes[3][kPlaneStride * kPlaneStride];
};

// Dequantises and transforms one block into NX x c.ny samples (level shift not added) and
// clears the coefficients it used. NX is fixed so that the row loops unroll.
template <int NX>
void InverseDctN(int32_t* coef, const Component& c, unsigned rows, float* out)
{
    constexpr int KX = NX < 8 ? NX : 8;
    if (rows == 1) {
        bool dcOnly = true;
        for (int u = 1; u < KX; ++u) dcOnly = dcOnly && coef[u] == 0;
        if (dcOnly) {
            const float value = float(coef[0]) * c.q[0] * 0.125f;
            coef[0] = 0;
            for (int y = 0; y < c.ny; ++y) std::fill(out + y * kPlaneStride, out + y * kPlaneStride + NX, value);
            return;
        }
    }
    const Basis& bx = Bases()[NX];
    const Basis& by = Bases()[c.ny];
    float t[8][NX];
    int used[8];
    int n = 0;
    for (int v = 0; v < c.ky; ++v) {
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
    for (int y = 0; y < c.ny; ++y) {
        float o[NX] = {};
        for (int i = 0; i < n; ++i) {
            const float w = by.a[y][used[i]];
            for (int x = 0; x < NX; ++x) o[x] += w * t[i][x];
        }
        std::memcpy(out + y * kPlaneStride, o, sizeof o);
    }
}

template <size_t... N>
constexpr std::array<InverseDctFn, sizeof...(N)> InverseDctTable(std::index_sequence<N...>)
{
    return {{&InverseDctN<int(N) + 1>...}};
}

InverseDctFn InverseDctFor(int nx)
{
    static constexpr auto table = InverseDctTable(std::make_index_sequence<16>());
    return table[size_t(nx - 1)];
}

inline float Clamp(float v, float low, float high)
{
    return std::min(high, std::max(low, v));
}

inline uchar ToByte(float v)
{
    return uchar(Clamp(v, 0.0f, 255.0f) + 0.5f);
}

}  // namespace

struct ParallelJpeg::Impl {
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
    int eighths = 8, mcuW = 0, mcuH = 0, outW = 0, outH = 0;

    bool ReadHeaders();
    bool ReadFrame(const uint8_t* s, size_t n);
    bool ReadHuffman(const uint8_t* s, size_t n);
    bool ReadQuant(const uint8_t* s, size_t n);
    bool ReadScan(const uint8_t* s, size_t n);
    bool CheckSampling();
    bool Unstuff();
    void Plan(int scale);

    int64_t Mcus() const { return int64_t(mcusX) * mcusY; }
    bool SkipMcu(Cursor& c) const;
    bool DecodeMcu(Cursor& c, Workspace& w, uchar* out, qsizetype bytesPerLine) const;
    void WriteMcu(int64_t mcu, const Workspace& w, uchar* out, qsizetype bytesPerLine) const;
    bool DecodeChunk(const Chunk& s, Workspace& w, uchar* out, qsizetype bytesPerLine) const;
    std::vector<Chunk> RestartChunks() const;
    std::vector<Chunk> GuessedChunks(int pieces) const;
};

ParallelJpeg::ParallelJpeg(std::vector<uint8_t> file) : impl_(std::make_unique<Impl>())
{
    impl_->file = std::move(file);
}

ParallelJpeg::~ParallelJpeg() = default;

bool ParallelJpeg::ReadHeaders()
{
    return impl_->ReadHeaders();
}

QSize ParallelJpeg::Size() const
{
    return QSize(impl_->width, impl_->height);
}

bool ParallelJpeg::Impl::ReadHeaders()
{
    const uint8_t* p = file.data();
    const size_t size = file.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    bool frame = false;
    for (size_t i = 2;;) {
        if (i >= size || p[i] != 0xFF)
            return false;  // stray bytes between segments
        while (i < size && p[i] == 0xFF) ++i;
        if (i + 3 > size)
            return false;
        const uint8_t marker = p[i++];
        const size_t len = size_t(p[i]) << 8 | p[i + 1];
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || len < 2 ||
            i + len > size)
            return false;
        const uint8_t* s = p + i + 2;
        const size_t n = len - 2;
        switch (marker) {
            case 0xC0:  // baseline
            case 0xC1:  // extended sequential, Huffman
                if (frame || !ReadFrame(s, n))
                    return false;
                frame = true;
                break;
            case 0xC4:
                if (!ReadHuffman(s, n))
                    return false;
                break;
            case 0xDB:
                if (!ReadQuant(s, n))
                    return false;
                break;
            case 0xDD:
                if (n != 2)
                    return false;
                restartInterval = s[0] << 8 | s[1];
                break;
            case 0xDA:
                if (!frame || !ReadScan(s, n) || !CheckSampling())
                    return false;
                scanStart = i + len;
                return true;
            case 0xEE:  // Adobe: a colour transform of its own
                return false;
            default:
                // Other coding processes, arithmetic coding, and the rare markers.
                if ((marker >= 0xC2 && marker <= 0xCF) || (marker >= 0xDC && marker <= 0xDF))
                    return false;
                break;  // application data and comments
        }
        i += len;
    }
}

bool ParallelJpeg::Impl::ReadFrame(const uint8_t* s, size_t n)
{
    if (n < 6 || s[0] != 8)
        return false;
    height = s[1] << 8 | s[2];
    width = s[3] << 8 | s[4];
    const int count = s[5];
    if (width == 0 || height == 0 || (count != 1 && count != 3) || n != size_t(6 + 3 * count))
        return false;
    comps.assign(size_t(count), Component());
    for (int c = 0; c < count; ++c) {
        Component& comp = comps[size_t(c)];
        comp.id = s[6 + 3 * c];
        comp.h = s[7 + 3 * c] >> 4;
        comp.v = s[7 + 3 * c] & 15;
        comp.tq = s[8 + 3 * c];
        if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4 || comp.tq > 3)
            return false;
    }
    // Components named R, G, B hold RGB, not YCbCr.
    return !(count == 3 && comps[0].id == 'R' && comps[1].id == 'G' && comps[2].id == 'B');
}

bool ParallelJpeg::Impl::ReadHuffman(const uint8_t* s, size_t n)
{
    while (n > 0) {
        if (n < 17)
            return false;
        const int tableClass = s[0] >> 4, id = s[0] & 15;
        int total = 0;
        for (int l = 0; l < 16; ++l) total += s[1 + l];
        if (tableClass > 1 || id > 3 || total > 256 || n < size_t(17 + total))
            return false;
        HuffmanTable& t = tableClass == 0 ? dcTables[id] : acTables[id];
        if (!BuildTable(t, s + 1, s + 17, total, tableClass == 0))
            return false;
        s += 17 + total;
        n -= size_t(17 + total);
    }
    return true;
}

bool ParallelJpeg::Impl::ReadQuant(const uint8_t* s, size_t n)
{
    while (n > 0) {
        const int precision = s[0] >> 4, id = s[0] & 15;
        const size_t size = 1 + 64 * size_t(precision + 1);
        if (precision > 1 || id > 3 || n < size)
            return false;
        for (int k = 0; k < 64; ++k) quant[id][kNatural[k]] = precision ? s[1 + 2 * k] << 8 | s[2 + 2 * k] : s[1 + k];
        quantDefined[id] = true;
        s += size;
        n -= size;
    }
    return true;
}

bool ParallelJpeg::Impl::ReadScan(const uint8_t* s, size_t n)
{
    const size_t count = n ? s[0] : 0;
    if (count != comps.size() || n != 4 + 2 * count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const auto found =
            std::find_if(comps.begin(), comps.end(), [&](const Component& c) { return c.id == s[1 + 2 * i]; });
        const int index = int(found - comps.begin());
        if (found == comps.end() || std::count(scanOrder.begin(), scanOrder.end(), index))
            return false;
        found->td = s[2 + 2 * i] >> 4;
        found->ta = s[2 + 2 * i] & 15;
        if (found->td > 3 || found->ta > 3 || !dcTables[found->td].defined || !acTables[found->ta].defined ||
            !quantDefined[found->tq])
            return false;
        scanOrder.push_back(index);
    }
    const uint8_t* tail = s + 1 + 2 * count;  // spectral selection 0..63, no successive approximation
    return tail[0] == 0 && tail[1] == 63 && tail[2] == 0;
}

// One component: its own sampling does not matter. Three: every component's share of the MCU
// is the whole MCU or half of it along each axis, as in 4:4:4, 4:2:2, 4:4:0 and 4:2:0.
bool ParallelJpeg::Impl::CheckSampling()
{
    if (comps.size() == 1) {
        comps[0].h = comps[0].v = 1;
    } else {
        int blocksPerMcu = 0;
        for (const Component& c : comps) {
            hmax = std::max(hmax, c.h);
            vmax = std::max(vmax, c.v);
            blocksPerMcu += c.h * c.v;
        }
        for (const Component& c : comps)
            if ((c.h != hmax && 2 * c.h != hmax) || (c.v != vmax && 2 * c.v != vmax))
                return false;
        if (blocksPerMcu > 10)
            return false;
    }
    mcusX = (width + 8 * hmax - 1) / (8 * hmax);
    mcusY = (height + 8 * vmax - 1) / (8 * vmax);
    return true;
}

// Removes the stuffed zero after each 0xFF of the coded data in place, notes the restart
// markers, and zeroes the padding after the data. False when no marker ends the data.
bool ParallelJpeg::Impl::Unstuff()
{
    uint8_t* buf = file.data();
    const size_t size = file.size();
    size_t in = scanStart, out = scanStart;
    for (;;) {
        const auto* ff = static_cast<const uint8_t*>(std::memchr(buf + in, 0xFF, size - in));
        if (!ff)
            return false;
        const size_t n = size_t(ff - (buf + in));
        if (out != in)
            std::memmove(buf + out, buf + in, n);
        out += n;
        size_t at = in + n + 1;
        while (at < size && buf[at] == 0xFF) ++at;  // fill bytes
        if (at >= size)
            return false;
        const uint8_t marker = buf[at];
        in = at + 1;
        if (marker == 0x00) {
            buf[out++] = 0xFF;
        } else if (marker >= 0xD0 && marker <= 0xD7) {
            restarts.emplace_back(out - scanStart, marker - 0xD0);
        } else {
            break;
        }
    }
    length = out - scanStart;
    file.resize(std::max(file.size(), out + kPadding));
    std::fill(file.begin() + std::ptrdiff_t(out), file.begin() + std::ptrdiff_t(out + kPadding), 0);
    data = file.data() + scanStart;
    return true;
}

// The output of each component's blocks at the scale: the whole MCU's width (or half of it for
// a component with half the samples), so that no upsampling is needed.
void ParallelJpeg::Impl::Plan(int scale)
{
    eighths = scale;
    mcuW = scale * hmax;
    mcuH = scale * vmax;
    outW = int((int64_t(width) * scale + 7) / 8);
    outH = int((int64_t(height) * scale + 7) / 8);
    blocks.clear();
    for (const int index : scanOrder) {
        Component& c = comps[size_t(index)];
        c.nx = mcuW / c.h;
        c.ny = mcuH / c.v;
        c.kx = std::min(c.nx, 8);
        c.ky = std::min(c.ny, 8);
        for (int k = 0; k < 64; ++k) {
            const bool needed = kNatural[k] % 8 < c.kx && kNatural[k] / 8 < c.ky;
            c.slot[k] = needed ? kNatural[k] : 64;
            c.rowBit[k] = needed ? uint8_t(1u << (kNatural[k] / 8)) : 0;
            if (needed)
                c.lastNeeded = k;
        }
        for (int i = 0; i < 64; ++i) c.q[i] = float(quant[c.tq][i]);
        c.inverseDct = InverseDctFor(c.nx);
        for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < c.h; ++bx)
                blocks.push_back({&dcTables[c.td], &acTables[c.ta], index, by * c.ny * kPlaneStride + bx * c.nx});
    }
}

namespace {

// Decodes one block's codes. With a component, keeps the coefficients it needs (zig-zag
// order mapped through its slots) and notes their rows; without, only moves past them.
template <bool kStore>
inline bool DecodeBlock(BitReader& r, const BlockPlan& b, int& pred, const Component* c, int32_t* coef, unsigned& rows)
{
    r.Refill();
    uint64_t bits = r.Bits();
    int len = 0, s = 0;
    if (!Symbol(*b.dc, bits, len, s))
        return false;
    if (s) {
        // Damaged data can add up the predictor beyond an int, which libjpeg refuses too.
        const int64_t sum = int64_t(pred) + Extra(bits, len, s);
        if (sum > INT32_MAX || sum < INT32_MIN)
            return false;
        pred = int(sum);
    }
    r.Consume(len + s);
    if (kStore) {
        coef[0] = pred;
        rows = 1;
    }
    int k = 1;
    while (kStore && k <= c->lastNeeded) {
        r.Refill();
        bits = r.Bits();
        int rs = 0;
        if (!Symbol(*b.ac, bits, len, rs))
            return false;
        const int run = rs >> 4;
        s = rs & 15;
        if (s == 0) {
            r.Consume(len);
            if (run != 15)
                return true;  // end of block
            k += 16;
            continue;
        }
        k += run;
        if (k > 63)
            return false;
        coef[c->slot[k]] = Extra(bits, len, s);
        rows |= c->rowBit[k];
        r.Consume(len + s);
        ++k;
    }
    // Past the last position needed, only the length of each code and value matters.
    while (k < 64) {
        r.Refill();
        bits = r.Bits();
        const unsigned e = b.ac->skip[bits >> (64 - kLutBits)];
        if (e) {
            r.Consume(int(e & 31));
            if (e & kSkipEnd)
                return true;
            k += int(e >> 5 & 31);
            if (k > 64 && !(e & kSkipZeros))
                return false;  // past the last position
            continue;
        }
        int rs = 0;
        if (!SlowSymbol(*b.ac, bits, len, rs))
            return false;
        const int run = rs >> 4;
        s = rs & 15;
        r.Consume(len + s);
        if (s == 0 && run != 15)
            return true;
        k += s == 0 ? 16 : run + 1;
        if (s != 0 && k > 64)
            return false;
    }
    return true;
}

}  // namespace

bool ParallelJpeg::Impl::SkipMcu(Cursor& c) const
{
    unsigned rows = 0;
    for (const BlockPlan& b : blocks)
        if (!DecodeBlock<false>(c.bits, b, c.dc[size_t(b.comp)], nullptr, nullptr, rows))
            return false;
    ++c.mcu;
    return true;
}

bool ParallelJpeg::Impl::DecodeMcu(Cursor& c, Workspace& w, uchar* out, qsizetype bytesPerLine) const
{
    for (const BlockPlan& b : blocks) {
        const Component& comp = comps[size_t(b.comp)];
        unsigned rows = 0;
        if (!DecodeBlock<true>(c.bits, b, c.dc[size_t(b.comp)], &comp, w.coef, rows))
            return false;
        comp.inverseDct(w.coef, comp, rows, w.planes[b.comp] + b.offset);
    }
    WriteMcu(c.mcu++, w, out, bytesPerLine);
    return true;
}

// Converts the MCU's samples to BGR pixels in the picture, cut at its right and bottom edges.
void ParallelJpeg::Impl::WriteMcu(int64_t mcu, const Workspace& w, uchar* out, qsizetype bytesPerLine) const
{
    const int x0 = int(mcu % mcusX) * mcuW;
    const int y0 = int(mcu / mcusX) * mcuH;
    const int width = std::min(mcuW, outW - x0);
    const int height = std::min(mcuH, outH - y0);
    for (int y = 0; y < height; ++y) {
        uchar* o = out + (y0 + y) * bytesPerLine + 3 * x0;
        const float* py = w.planes[0] + y * kPlaneStride;
        if (comps.size() == 1) {
            for (int x = 0; x < width; ++x, o += 3) o[0] = o[1] = o[2] = ToByte(py[x] + 128.0f);
            continue;
        }
        const float* pb = w.planes[1] + y * kPlaneStride;
        const float* pr = w.planes[2] + y * kPlaneStride;
        for (int x = 0; x < width; ++x, o += 3) {
            const float luma = Clamp(py[x] + 128.0f, 0.0f, 255.0f);
            const float cb = Clamp(pb[x], -128.0f, 127.0f);
            const float cr = Clamp(pr[x], -128.0f, 127.0f);
            o[0] = ToByte(luma + 1.772f * cb);
            o[1] = ToByte(luma - 0.344136f * cb - 0.714136f * cr);
            o[2] = ToByte(luma + 1.402f * cr);
        }
    }
}

bool ParallelJpeg::Impl::DecodeChunk(const Chunk& s, Workspace& w, uchar* out, qsizetype bytesPerLine) const
{
    Cursor c(data, s.start);
    for (int64_t i = 0; i < s.count; ++i)
        if (c.bits.Pos() > 8 * length || !DecodeMcu(c, w, out, bytesPerLine))
            return false;
    return s.endExact ? c.bits.Pos() == s.end : c.bits.Pos() <= s.end;
}

// With restart markers every interval starts afresh at a known place.
std::vector<Chunk> ParallelJpeg::Impl::RestartChunks() const
{
    const int64_t intervals = (Mcus() + restartInterval - 1) / restartInterval;
    if (int64_t(restarts.size()) != intervals - 1)
        return {};
    std::vector<Chunk> chunks;
    for (int64_t i = 0; i < intervals; ++i) {
        if (i > 0 && restarts[size_t(i - 1)].second != (i - 1) % 8)
            return {};
        Chunk s;
        s.start.pos = i == 0 ? 0 : 8 * restarts[size_t(i - 1)].first;
        s.start.mcu = i * restartInterval;
        s.count = std::min<int64_t>(restartInterval, Mcus() - s.start.mcu);
        s.end = 8 * (i + 1 < intervals ? restarts[size_t(i)].first : length);
        s.endExact = false;
        chunks.push_back(s);
    }
    return chunks;
}

namespace {

// MCUs between the places noted for cutting the real decoding into chunks.
constexpr int64_t kChunkMcus = 2048;

// One piece of coded data without restart markers, as decoded from a guessed start.
struct Piece {
    // The MCU starts found from the piece's first byte on; made once, by whichever thread
    // needs them first.
    std::atomic<int> marksState{0};  // 0 not made, 1 being made, 2 made
    std::mutex mutex;
    std::condition_variable made;
    std::vector<Mark> marks;
    // Places to cut the real decoding at, found while decoding on from the last mark.
    std::vector<Mark> cuts;
    // Where the decoding met the next piece's marks.
    bool met = false;
    Mark meeting;
    size_t markMet = 0;
};

}  // namespace

// Without restart markers the data is cut into pieces. Each piece is decoded from its first
// byte as if an MCU started there, noting where its MCUs start (an MCU that does not decode is
// not one: the next bit is tried); within a few blocks the guess falls in step with the true
// decoding. Each piece is then decoded on from its last mark, noting places to cut the real
// decoding at, until one of its MCUs starts where one of the next piece's marks does: from
// there on both decode alike, so that mark's true MCU number and DC predictors follow from the
// piece's own. Piece 0 starts at the true start; from it, the true state of every piece's
// start, and of each place noted, follows in turn.
std::vector<Chunk> ParallelJpeg::Impl::GuessedChunks(int pieces) const
{
    if (pieces == 1)
        return {Chunk{Mark(), Mcus(), 8 * length, false}};
    const auto count = static_cast<size_t>(pieces);
    std::vector<uint64_t> starts(count + 1);
    for (size_t t = 0; t <= count; ++t) starts[t] = 8 * (length * t / count);
    std::vector<Piece> piece(count);
    std::atomic<bool> givenUp{false};  // one piece failed: the others need not go on

    auto marksOf = [&](size_t t) -> const std::vector<Mark>& {
        Piece& p = piece[t];
        int expected = 0;
        if (p.marksState.compare_exchange_strong(expected, 1)) {
            try {
                Mark m;
                m.pos = starts[t];
                const uint64_t budget = 2 * (starts[t + 1] - starts[t]) + kGuessSlackBits;
                uint64_t wasted = 0;
                while (p.marks.size() < kMarks && m.pos < starts[t + 1]) {
                    Cursor c(data, m);
                    if (SkipMcu(c)) {
                        p.marks.push_back(m);
                        m = c.Here();
                        continue;
                    }
                    // No MCU starts there after all: try the next bit, unless guessing has
                    // already cost more than decoding the piece would.
                    wasted += c.bits.Pos() - m.pos + kAttemptBits;
                    if (wasted > budget || givenUp) {
                        givenUp = true;
                        p.marks.clear();
                        break;
                    }
                    ++m.pos;
                }
            } catch (const std::bad_alloc&) {
                p.marks.clear();  // no marks: no meeting
            }
            const std::lock_guard<std::mutex> lock(p.mutex);
            p.marksState = 2;
            p.made.notify_all();
        } else {
            std::unique_lock<std::mutex> lock(p.mutex);
            p.made.wait(lock, [&] { return p.marksState == 2; });
        }
        return p.marks;
    };

    // Decodes piece t on from its last mark, noting places to cut at, until it meets the next
    // piece's marks (the last piece: until the data ends).
    auto followPiece = [&](size_t t) {
        Piece& p = piece[t];
        const std::vector<Mark>* own = t == 0 ? nullptr : &marksOf(t);
        const std::vector<Mark>* next = t + 1 < count ? &marksOf(t + 1) : nullptr;
        if ((own && own->empty()) || (next && next->empty()) || givenUp)
            return;
        Cursor c(data, own ? own->back() : Mark());
        const int64_t first = c.mcu;
        size_t j = 0;
        for (;;) {
            const uint64_t pos = c.bits.Pos();
            if (c.mcu - first > Mcus() || pos + (next ? 0 : 8) > 8 * length)
                return;  // the last piece stops before the padding bits of the last byte
            if (next) {
                while (j < next->size() && (*next)[j].pos < pos) ++j;
                if (j == next->size())
                    return;
                if ((*next)[j].pos == pos) {
                    p.met = true;
                    p.meeting = c.Here();
                    p.markMet = j;
                    return;
                }
            }
            if (c.mcu != first && (c.mcu - first) % kChunkMcus == 0)
                p.cuts.push_back(c.Here());
            if (!SkipMcu(c))
                return;
        }
    };
    // A piece that does not meet the next one (or runs out of memory noting its places) leaves
    // the file to libjpeg.
    // The threads take the pieces in turn as they become free, which evens out a thread that
    // the system holds back.
    std::atomic<size_t> nextPiece{0};
    ParallelFor(std::min(pieces, ProcessorCount()), [&](int) {
        for (size_t t = nextPiece++; t < count; t = nextPiece++) {
            try {
                followPiece(t);
            } catch (const std::bad_alloc&) {
            }
        }
    });

    // From each piece's own counting to the true one: add what the piece's start truly is.
    std::vector<Chunk> chunks;
    Mark start;  // the true state where the current piece's true decoding starts
    Mark base;   // the same place in the piece's own counting
    for (size_t t = 0; t < count; ++t) {
        const Piece& p = piece[t];
        bool inRange = true;
        auto truly = [&](const Mark& own) {
            Mark m;
            m.pos = own.pos;
            m.mcu = start.mcu + (own.mcu - base.mcu);
            for (size_t c = 0; c < m.dc.size(); ++c) {
                const int64_t dc = int64_t(start.dc[c]) + (int64_t(own.dc[c]) - base.dc[c]);
                inRange = inRange && dc >= INT32_MIN && dc <= INT32_MAX;
                m.dc[c] = int(dc);
            }
            return m;
        };
        const bool last = t + 1 == count;
        if (!last && !p.met)
            return {};
        Mark end;
        if (last) {
            end.pos = 8 * length;
            end.mcu = Mcus();
        } else {
            end = truly(p.meeting);
            if (end.mcu <= start.mcu || end.mcu >= Mcus())
                return {};
        }
        Mark from = start;
        for (const Mark& cut : p.cuts) {
            const Mark at = truly(cut);
            if (at.mcu <= from.mcu || at.mcu >= end.mcu)
                continue;  // past the true end of the data
            chunks.push_back({from, at.mcu - from.mcu, at.pos, true});
            from = at;
        }
        if (!inRange)
            return {};
        chunks.push_back({from, end.mcu - from.mcu, end.pos, !last});
        if (!last) {
            start = end;
            base = piece[t + 1].marks[p.markMet];
        }
    }
    return chunks;
}

QImage ParallelJpeg::Decode(int eighths, int pieces)
{
    Impl& d = *impl_;
    if (eighths < 1 || eighths > 7 || d.scanOrder.empty() || !d.Unstuff())
        return QImage();
    d.Plan(eighths);
    if (d.restartInterval == 0 && !d.restarts.empty())
        return QImage();
    if (pieces <= 0)
        pieces = int(std::min<size_t>(size_t(kPiecesPerProcessor * ProcessorCount()),
                                      std::max<size_t>(1, d.length / kMinPieceBytes)));
    pieces = int(std::max<size_t>(1, std::min<size_t>(size_t(pieces), d.length / 64)));
    const std::vector<Chunk> chunks = d.restartInterval ? d.RestartChunks() : d.GuessedChunks(pieces);
    if (chunks.empty())
        return QImage();

    QImage image(d.outW, d.outH, QImage::Format_BGR888);
    if (image.isNull())
        return QImage();
    uchar* out = image.bits();
    const qsizetype bytesPerLine = image.bytesPerLine();
    // The threads take chunks as they become free; short restart intervals a run at a time.
    const size_t batch = size_t(std::max<int64_t>(1, kChunkMcus / std::max<int64_t>(1, chunks.front().count)));
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    ParallelFor(int(std::min<size_t>(size_t(ProcessorCount()), chunks.size())), [&](int) {
        Workspace work;
        for (size_t from = next.fetch_add(batch); from < chunks.size() && !failed; from = next.fetch_add(batch))
            for (size_t i = from; i < std::min(from + batch, chunks.size()); ++i)
                if (!d.DecodeChunk(chunks[i], work, out, bytesPerLine))
                    failed = true;
    });
    return failed ? QImage() : image;
}

}  // namespace platform
