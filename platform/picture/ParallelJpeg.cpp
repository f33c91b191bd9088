#include "platform/picture/ParallelJpeg.h"

#include "platform/picture/ParallelFor.h"
#include "platform/picture/ParallelJpegImpl.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <new>

namespace platform {
namespace {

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
// Coded data from which AC codes are moved past two at a time.
constexpr size_t kPairsFromBytes = 256 * 1024;

}  // namespace

using namespace jpeg;

ParallelJpeg::ParallelJpeg(std::vector<uint8_t> file) : impl_(std::make_unique<Impl>())
{
    impl_->file = std::move(file);
}

ParallelJpeg::~ParallelJpeg() = default;

bool ParallelJpeg::ReadHeaders()
{
    return impl_->ReadHeaders();
}

int64_t ParallelJpeg::WorkBytes(int eighths) const
{
    return impl_->progressive ? impl_->ProgressiveWorkBytes(eighths) : 0;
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
            case 0xC2:  // progressive, Huffman
                if (frame || !ReadFrame(s, n))
                    return false;
                frame = progressive = true;
                break;
            case 0xC4:
            case 0xDB:
            case 0xDD:
                if (!ReadTable(marker, s, n))
                    return false;
                break;
            case 0xDA:
                if (progressive)
                    return CheckSampling() && ReadScans(i);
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

// A Huffman or quantisation table, or the restart interval: false when it cannot be read.
bool ParallelJpeg::Impl::ReadTable(uint8_t marker, const uint8_t* s, size_t n)
{
    if (marker == 0xC4)
        return ReadHuffman(s, n);
    if (marker == 0xDB)
        return ReadQuant(s, n);
    if (n != 2)
        return false;
    restartInterval = s[0] << 8 | s[1];
    return true;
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

// Prepares the one scan's coded data: stuffing removed, restart markers noted, and zeroes
// after it. False when no marker ends the data.
bool ParallelJpeg::Impl::Unstuff()
{
    size_t next = 0;
    if (!UnstuffScan(scanStart, length, restarts, next))
        return false;
    const size_t out = scanStart + length;
    file.resize(std::max(file.size(), out + kPadding));
    std::fill(file.begin() + std::ptrdiff_t(out), file.begin() + std::ptrdiff_t(out + kPadding), 0);
    data = file.data() + scanStart;
    return true;
}

// Removes the stuffed zero after each 0xFF of the coded data from `from` on in place, and notes
// the restart markers; bytes is the length left and next the 0xFF of the marker that ends the
// data. False when no marker ends the data.
bool ParallelJpeg::Impl::UnstuffScan(size_t from, size_t& bytes, std::vector<std::pair<size_t, int>>& markers,
                                     size_t& next)
{
    uint8_t* buf = file.data();
    const size_t size = file.size();
    size_t in = from, out = from;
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
            markers.emplace_back(out - from, marker - 0xD0);
        } else {
            next = at - 1;
            break;
        }
    }
    bytes = out - from;
    return true;
}

// The output of each component's blocks at the scale: the whole MCU's width (or half of it for
// a component with half the samples), so that no upsampling is needed.
void ParallelJpeg::Impl::Plan(int scale)
{
    eighths = scale;
    for (auto& pairs : acPairs) pairs.clear();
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
        const int* table = progressive ? latchedQuant[size_t(index)].data() : quant[c.tq];
        for (int i = 0; i < 64; ++i) c.q[i] = float(table[i]);
        c.inverseDct = InverseDctFor(c.nx, c.ny);
        for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < c.h; ++bx)
                blocks.push_back({&dcTables[c.td], &acTables[c.ta], nullptr, index, by * c.ny * kPlaneStride + bx * c.nx,
                                  bx, by});
    }
}

// The AC tables' pair tables, for the blocks of a baseline scan. Making one takes a fraction of
// a millisecond, which only data of some size repays; smaller data has none (every entry 0).
void ParallelJpeg::Impl::MakePairs()
{
    static const std::vector<uint32_t> none(size_t(1) << kPairBits);
    for (BlockPlan& b : blocks) {
        std::vector<uint32_t>& pairs = acPairs[comps[size_t(b.comp)].ta];
        if (pairs.empty() && length >= kPairsFromBytes)
            pairs = PairTable(*b.ac);
        b.acPairs = pairs.empty() ? none.data() : pairs.data();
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
        const uint32_t pair = b.acPairs[bits >> (64 - kPairBits)];
        if (pair) {
            r.Consume(int(pair & 31));
            if (pair & kSkipEnd)
                return true;
            k += int(pair >> 5 & 31);
            if (k >= 64) {
                if (k > 64 && !(pair & kSkipZeros))
                    return false;  // past the last position
                break;
            }
            const uint32_t second = pair >> 12;  // none: 0, which moves past nothing
            r.Consume(int(second & 31));
            if (second & kSkipEnd)
                return true;
            k += int(second >> 5 & 31);
            if (k > 64 && !(second & kSkipZeros))
                return false;
            continue;
        }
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

// Holds the MCU's samples with those of the MCUs before it in its row; a stretch of them is made
// BGR pixels in the picture at once, cut at its right and bottom edges.
void ParallelJpeg::Impl::WriteMcu(int64_t mcu, Workspace& w, uchar* out, qsizetype bytesPerLine) const
{
    const int row = int(mcu / mcusX);
    const int x0 = int(mcu % mcusX) * mcuW;
    if (w.heldRow != row || x0 != w.heldTo || w.heldTo - w.heldFrom + mcuW > kHeldWidth) {
        WriteHeld(w, out, bytesPerLine);
        w.heldRow = row;
        w.heldFrom = w.heldTo = x0;
    }
    for (size_t c = 0; c < comps.size(); ++c)
        for (int y = 0; y < mcuH; ++y)
            std::memcpy(w.Held(int(c), y) + (x0 - w.heldFrom), w.planes[c] + y * kPlaneStride,
                        sizeof(float) * size_t(mcuW));
    w.heldTo = x0 + mcuW;
}

void ParallelJpeg::Impl::WriteHeld(Workspace& w, uchar* out, qsizetype bytesPerLine) const
{
    if (w.heldRow < 0)
        return;
    const int y0 = w.heldRow * mcuH;
    const int height = std::min(mcuH, outH - y0);
    const int width = std::min(w.heldTo, outW) - w.heldFrom;
    const bool grey = comps.size() == 1;
    for (int y = 0; y < height; ++y)
        RowToBgr(w.Held(0, y), grey ? nullptr : w.Held(1, y), grey ? nullptr : w.Held(2, y), width,
                 out + (y0 + y) * bytesPerLine + 3 * w.heldFrom);
    w.heldRow = -1;
}

bool ParallelJpeg::Impl::DecodeChunk(const Chunk& s, Workspace& w, uchar* out, qsizetype bytesPerLine) const
{
    Cursor c(data, s.start);
    for (int64_t i = 0; i < s.count; ++i)
        if (c.bits.Pos() > 8 * length || !DecodeMcu(c, w, out, bytesPerLine))
            return false;
    WriteHeld(w, out, bytesPerLine);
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
    if (d.progressive)
        return eighths < 1 || eighths > 7 ? QImage() : d.DecodeProgressive(eighths);
    if (eighths < 1 || eighths > 7 || d.scanOrder.empty() || !d.Unstuff())
        return QImage();
    d.Plan(eighths);
    d.MakePairs();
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
        if (!work.held)
            failed = true;
        for (size_t from = next.fetch_add(batch); from < chunks.size() && !failed; from = next.fetch_add(batch))
            for (size_t i = from; i < std::min(from + batch, chunks.size()); ++i)
                if (!d.DecodeChunk(chunks[i], work, out, bytesPerLine))
                    failed = true;
    });
    return failed ? QImage() : image;
}

}  // namespace platform
