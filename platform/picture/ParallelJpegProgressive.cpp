// Progressive files for the parallel JPEG decoder: every scan on a thread of its own, each a few
// rows of blocks behind the scans before it, and the picture made behind the last of them.
#include "platform/picture/ParallelFor.h"
#include "platform/picture/ParallelJpegImpl.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace platform {
using namespace jpeg;

namespace {

// Scans this decoder takes (the usual scripts have ten or so); a file with more goes to libjpeg.
constexpr size_t kMaxScans = 32;
// Rows of blocks a scan decodes between telling the scans and the picture rows waiting on it.
constexpr int kRowsBetweenNews = 4;
// A stage that has to wait for a scan waits until the scan is this many rows further than it
// needs, so that it then runs for a while instead of waking every few rows.
constexpr int kRowsAhead = 12;
// Output bands a processor: two, so that they follow the scans closely (each band gives back the
// memory of its coefficients, which costs every processor a TLB flush).
constexpr int kBandsPerProcessor = 2;

// As bits of a 64-bit word: the zig-zag positions from k on (none when k is past 63), and those
// from ss to se.
inline uint64_t From(int k)
{
    return k >= 64 ? 0 : ~uint64_t(0) << k;
}
inline uint64_t Band(int ss, int se)
{
    return From(ss) & ~From(se + 1);
}

inline int Count(uint64_t x)
{
#ifdef __POPCNT__
    return __builtin_popcountll(x);
#else
    // Without the processor's instruction the compiler calls a library function, which costs
    // more than these few operations.
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return int((x * 0x0101010101010101u) >> 56);
#endif
}

// Zeroed memory straight from the system, whose pages can be given back a part at a time.
template <class T>
class ZeroPages {
public:
    ZeroPages() = default;
    // populate: all pages at once (else each when it is first touched).
    ZeroPages(size_t count, bool populate) : bytes_(std::max<size_t>(1, count * sizeof(T)))
    {
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<T*>(p);
    }
    ~ZeroPages()
    {
        if (data_)
            munmap(data_, bytes_);
    }
    ZeroPages(ZeroPages&& o) noexcept : data_(std::exchange(o.data_, nullptr)), bytes_(o.bytes_) {}
    ZeroPages& operator=(ZeroPages&& o) noexcept
    {
        std::swap(data_, o.data_);
        std::swap(bytes_, o.bytes_);
        return *this;
    }
    T* data() const { return data_; }
    // Gives back the whole pages among elements from..to, which are not used again.
    void Release(size_t from, size_t to) { Advise(from, to, MADV_DONTNEED, false); }
    // Populates the pages of elements from..to in one call (where the system can).
    void Populate(size_t from, size_t to) { Advise(from, to, kPopulateWrite, true); }

private:
    static constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14

    void Advise(size_t from, size_t to, int advice, bool partialPages)
    {
        static const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
        const uintptr_t start = uintptr_t(data_ + from), end = uintptr_t(data_ + to);
        const uintptr_t first = partialPages ? start & ~(page - 1) : (start + page - 1) & ~(page - 1);
        const uintptr_t last = partialPages ? (end + page - 1) & ~(page - 1) : end & ~(page - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, advice);
    }

    T* data_ = nullptr;
    size_t bytes_ = 0;
};

// The coefficients of one component: the values that the reduced scale uses, and for every
// zig-zag position whether its coefficient is nonzero (what refining the others needs).
struct Plane {
    int blocksW = 0, blocksH = 0;  // whole MCUs' worth
    int ownW = 0, ownH = 0;        // the component's own blocks: what a scan of it alone covers
    int kept = 0;
    uint8_t keptIndex[64] = {};  // by zig-zag position; 255: not kept
    uint8_t natural[64] = {};    // by kept index: the natural position
    uint64_t keptMask = 0;
    ZeroPages<int16_t> values;
    ZeroPages<uint64_t> nonzero;

    size_t Block(int bx, int by) const { return size_t(by) * size_t(blocksW) + size_t(bx); }
    int16_t* Values(size_t block) { return values.data() + block * size_t(kept); }
    const int16_t* Values(size_t block) const { return values.data() + block * size_t(kept); }
    // Gives back the memory of the values of the rows of blocks from..to, which the picture has
    // been made of (the bits for nonzero coefficients are a small part).
    void Release(int from, int to)
    {
        const size_t first = Block(0, from), last = Block(0, std::min(to, blocksH));
        values.Release(first * size_t(kept), last * size_t(kept));
    }
};

// How far each scan has come, in rows of each component's blocks, for the stages waiting on it.
class Progress {
public:
    Progress(size_t scans, size_t comps) : slots_(scans)
    {
        for (auto& s : slots_) s = std::make_unique<Slot>(comps);
    }
    void Tell(size_t scan, size_t comp, int rows)
    {
        Slot& s = *slots_[scan];
        s.rows[comp].store(rows);
        // Only when it is what some stage waits for: waking the others would only cost.
        if (rows < s.lowestWanted.load())
            return;
        { const std::lock_guard<std::mutex> lock(s.mutex); }
        s.changed.notify_all();
    }
    // Until the scan has done the rows of the component; when it has not yet, until it has done
    // `ahead` more (or all). False when the decoding failed meanwhile.
    bool Wait(size_t scan, size_t comp, int rows, int ahead)
    {
        Slot& s = *slots_[scan];
        if (s.rows[comp].load(std::memory_order_acquire) >= rows)
            return !failed_;
        const int enough = rows + ahead;
        std::unique_lock<std::mutex> lock(s.mutex);
        s.wanted.push_back(enough);
        s.lowestWanted = std::min(s.lowestWanted.load(), enough);
        s.changed.wait(lock, [&] { return failed_.load() || s.rows[comp].load() >= enough; });
        s.wanted.erase(std::find(s.wanted.begin(), s.wanted.end(), enough));
        s.lowestWanted = s.wanted.empty() ? INT_MAX : *std::min_element(s.wanted.begin(), s.wanted.end());
        return !failed_;
    }
    void Fail()
    {
        failed_ = true;
        for (auto& s : slots_) {
            { const std::lock_guard<std::mutex> lock(s->mutex); }
            s->changed.notify_all();
        }
    }
    bool Failed() const { return failed_; }

private:
    struct Slot {
        explicit Slot(size_t comps) : rows(new std::atomic<int>[comps]) { std::fill_n(rows.get(), comps, 0); }
        std::unique_ptr<std::atomic<int>[]> rows;
        std::mutex mutex;
        std::vector<int> wanted;  // by the stages waiting (under the mutex)
        std::atomic<int> lowestWanted{INT_MAX};
        std::condition_variable changed;
    };
    std::vector<std::unique_ptr<Slot>> slots_;
    std::atomic<bool> failed_{false};
};

// The state of a scan's decoding that carries from block to block.
struct ScanState {
    explicit ScanState(const uint8_t* data) : bits(data, 0) {}
    BitReader bits;
    int eobrun = 0;
    std::array<int, 4> pred{};
};

inline bool DcFirst(ScanState& st, const HuffmanTable& t, int comp, int al, int16_t* values)
{
    BitReader& r = st.bits;
    r.Refill();
    const uint64_t bits = r.Bits();
    int len = 0, s = 0;
    if (!Symbol(t, bits, len, s))
        return false;
    if (s) {
        const int64_t sum = int64_t(st.pred[size_t(comp)]) + Extra(bits, len, s);
        if (sum > INT32_MAX || sum < INT32_MIN)
            return false;
        st.pred[size_t(comp)] = int(sum);
    }
    r.Consume(len + s);
    values[0] = int16_t(uint16_t(uint32_t(st.pred[size_t(comp)]) << al));
    return true;
}

inline void DcRefine(ScanState& st, int al, int16_t* values)
{
    if (st.bits.Take(1))
        values[0] = int16_t(values[0] | (1 << al));
}

// Decodes the next AC code: the bits from it on (left-aligned), its length, its run and size.
inline bool AcCode(BitReader& r, const HuffmanTable& t, uint64_t& bits, int& len, int& run, int& size)
{
    r.Refill();
    bits = r.Bits();
    int rs = 0;
    if (!Symbol(t, bits, len, rs))
        return false;
    run = rs >> 4;
    size = rs & 15;
    return true;
}

inline bool AcFirst(BitReader& r, int& eobrun, const HuffmanTable& t, const ProgressiveScan& scan, const Plane& p,
                    int16_t* values, uint64_t& nonzero)
{
    if (eobrun > 0) {
        --eobrun;
        return true;
    }
    for (int k = scan.ss; k <= scan.se; ++k) {
        uint64_t bits = 0;
        int len = 0, run = 0, size = 0;
        if (!AcCode(r, t, bits, len, run, size))
            return false;
        if (size) {
            k += run;
            if (k > scan.se)
                return false;
            const auto v = int16_t(uint16_t(uint32_t(Extra(bits, len, size)) << scan.al));
            r.Consume(len + size);
            if (v)
                nonzero |= uint64_t(1) << k;
            if (p.keptIndex[k] != 255)
                values[p.keptIndex[k]] = v;
        } else if (run == 15) {
            r.Consume(len);
            k += 15;
        } else {
            r.Consume(len);
            eobrun = (1 << run) - 1;
            if (run)
                eobrun += int(r.Take(run));
            break;
        }
    }
    return true;
}

// Reads a correction bit for each of the positions, which are nonzero, and adds it to the
// values kept: a bit of 1 makes the value's magnitude one step larger unless it already is.
inline void Correct(BitReader& r, const Plane& p, int16_t* values, uint64_t positions, int p1)
{
    if (!positions)
        return;
    const int n = Count(positions);
    uint64_t got = 0;
    for (int left = n; left > 0;) {
        const int take = std::min(left, 32);
        got = got << take | r.Take(take);
        left -= take;
    }
    // The bits in the positions' order, the first one highest; the values kept come first in
    // zig-zag order, so the walk stops after the last of them.
    got <<= 64 - n;
    for (uint64_t m = positions; m & p.keptMask; m &= m - 1, got <<= 1) {
        const int pos = __builtin_ctzll(m);
        if (!(got >> 63) || p.keptIndex[pos] == 255)
            continue;
        int16_t& v = values[p.keptIndex[pos]];
        if ((v & p1) == 0)
            v = int16_t(v >= 0 ? v + p1 : v - p1);
    }
}

inline bool AcRefine(BitReader& r, int& eobrun, const HuffmanTable& t, const ProgressiveScan& scan, const Plane& p,
                     int16_t* values, uint64_t& nonzero)
{
    const int p1 = 1 << scan.al;
    const uint64_t band = Band(scan.ss, scan.se);
    int k = scan.ss;
    if (eobrun == 0) {
        for (; k <= scan.se; ++k) {
            uint64_t bits = 0;
            int len = 0, run = 0, size = 0;
            if (!AcCode(r, t, bits, len, run, size))
                return false;
            r.Consume(len);
            int newValue = 0;
            if (size) {
                if (size != 1)
                    return false;
                newValue = r.Take(1) ? p1 : -p1;
            } else if (run != 15) {
                eobrun = 1 << run;
                if (run)
                    eobrun += int(r.Take(run));
                break;  // the rest of the block as a block of the run
            }
            // Past the coefficients already nonzero, a correction bit each, to the zero one
            // after `run` zero ones (the end of the band when there are not so many).
            const uint64_t ahead = band & From(k);
            uint64_t zeros = ahead & ~nonzero;
            for (int i = 0; i < run && zeros; ++i) zeros &= zeros - 1;
            const int target = zeros ? __builtin_ctzll(zeros) : scan.se + 1;
            Correct(r, p, values, nonzero & ahead & ~From(target), p1);
            k = target;
            if (newValue) {
                if (k > scan.se)
                    return false;
                nonzero |= uint64_t(1) << k;
                if (p.keptIndex[k] != 255)
                    values[p.keptIndex[k]] = int16_t(newValue);
            }
        }
    }
    if (eobrun > 0) {
        Correct(r, p, values, nonzero & band & From(k), p1);
        --eobrun;
    }
    return true;
}

}  // namespace

bool ParallelJpeg::Impl::ReadProgressiveScan(const uint8_t* s, size_t n, ProgressiveScan& scan)
{
    const size_t count = n ? s[0] : 0;
    if (count < 1 || count > comps.size() || n != 4 + 2 * count)
        return false;
    const uint8_t* tail = s + 1 + 2 * count;
    scan.ss = tail[0];
    scan.se = tail[1];
    scan.ah = tail[2] >> 4;
    scan.al = tail[2] & 15;
    // As libjpeg requires: DC alone or a band of one component's AC positions, each refinement
    // one bit further.
    if (scan.ss == 0 ? scan.se != 0 : (scan.se < scan.ss || scan.se > 63 || count != 1))
        return false;
    if ((scan.ah != 0 && scan.al != scan.ah - 1) || scan.al > 13)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const auto found =
            std::find_if(comps.begin(), comps.end(), [&](const Component& c) { return c.id == s[1 + 2 * i]; });
        const int index = int(found - comps.begin());
        if (found == comps.end() || std::count(scan.comps.begin(), scan.comps.end(), index))
            return false;
        const int td = s[2 + 2 * i] >> 4, ta = s[2 + 2 * i] & 15;
        if (td > 3 || ta > 3)
            return false;
        scan.comps.push_back(index);
        if (scan.ah == 0 || !scan.Dc()) {
            const HuffmanTable& t = scan.Dc() ? dcTables[td] : acTables[ta];
            if (!t.defined)
                return false;
            scan.tables.push_back(t);
        }
    }
    return true;
}

// Reads every scan from the first one's header (at: its length) to the end of the picture,
// with the tables and restart intervals defined between them, and prepares each scan's data.
bool ParallelJpeg::Impl::ReadScans(size_t at)
{
    const size_t size = file.size();
    const uint8_t* p = file.data();
    latchedQuant.assign(comps.size(), {});
    std::vector<bool> latched(comps.size());
    // The bit each coefficient of each component is known to so far (-1: none).
    std::vector<std::array<int, 64>> coded(comps.size());
    for (auto& c : coded) c.fill(-1);
    uint8_t marker = 0xDA;
    size_t i = at;
    for (;;) {
        if (marker == 0xD9)
            break;
        if (i + 2 > size)
            return false;
        const size_t len = size_t(p[i]) << 8 | p[i + 1];
        if (len < 2 || i + len > size)
            return false;
        const uint8_t* s = p + i + 2;
        const size_t n = len - 2;
        bool skip = true;
        switch (marker) {
            case 0xDA: {
                ProgressiveScan scan;
                if (scans.size() == kMaxScans || !ReadProgressiveScan(s, n, scan))
                    return false;
                for (const int c : scan.comps) {
                    // A bogus progression, which libjpeg reads with a warning, is left to it.
                    for (int k = scan.ss; k <= scan.se; ++k) {
                        int& bits = coded[size_t(c)][size_t(k)];
                        if (scan.ah != std::max(bits, 0))
                            return false;
                        bits = scan.al;
                    }
                    if (!latched[size_t(c)]) {
                        const int tq = comps[size_t(c)].tq;
                        if (!quantDefined[tq])
                            return false;
                        std::copy(quant[tq], quant[tq] + 64, latchedQuant[size_t(c)].begin());
                        latched[size_t(c)] = true;
                    }
                }
                scan.restartInterval = restartInterval;
                scan.start = i + len;
                if (!UnstuffScan(scan.start, scan.length, scan.restarts, i))
                    return false;
                scans.push_back(std::move(scan));
                skip = false;
                break;
            }
            case 0xC4:
            case 0xDB:
            case 0xDD:
                if (!ReadTable(marker, s, n))
                    return false;
                break;
            default:
                // Another frame, restart markers out of place, and the rare markers.
                if ((marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xD0 && marker <= 0xD8) || marker == 0xDC ||
                    marker == 0xDE || marker == 0xDF || marker == 0xEE || marker == 0x01)
                    return false;
                break;  // application data and comments
        }
        if (skip)
            i += len;
        if (i >= size || p[i] != 0xFF)
            return false;
        while (i < size && p[i] == 0xFF) ++i;
        if (i >= size)
            return false;
        marker = p[i++];
    }
    scanOrder.clear();
    for (size_t c = 0; c < comps.size(); ++c) scanOrder.push_back(int(c));
    // The last block of a scan may be read a little past its data (a check after each block
    // stops it): room after the file's end for that.
    file.resize(size + kSpareBytes);
    return true;
}

int64_t ParallelJpeg::Impl::ProgressiveWorkBytes(int scale) const
{
    int64_t bytes = 0;
    for (const Component& c : comps) {
        const int64_t kx = std::min(scale * hmax / c.h, 8), ky = std::min(scale * vmax / c.v, 8);
        bytes += int64_t(mcusX) * c.h * mcusY * c.v * (2 * kx * ky + 8);
    }
    return bytes;
}

namespace {

// What every stage of a progressive decode shares.
struct ProgressiveDecode {
    const ParallelJpeg::Impl& d;
    std::vector<Plane> planes;
    Progress progress;
    // For each scan and each of its components, the earlier scans it must stay behind: those
    // that code the same component's DC (for a DC scan) or any of its AC positions (for an AC
    // scan: AC scans of other bands share the block's word of zero bits).
    std::vector<std::vector<std::vector<size_t>>> before;
    uchar* out = nullptr;
    qsizetype bytesPerLine = 0;
    ZeroPages<uchar>* pictureMemory = nullptr;  // out's

    explicit ProgressiveDecode(const ParallelJpeg::Impl& impl)
        : d(impl), planes(impl.comps.size()), progress(impl.scans.size(), impl.comps.size())
    {
    }
    void MakePlanes();
    void FindOrder();
    bool DecodeScan(size_t index);
    bool DecodeBlock(const ProgressiveScan& scan, ScanState& st, int ci, int bx, int by);
    bool WriteRows(int from, int to);
};

void ProgressiveDecode::MakePlanes()
{
    for (size_t c = 0; c < planes.size(); ++c) {
        const Component& comp = d.comps[c];
        Plane& p = planes[c];
        p.blocksW = d.mcusX * comp.h;
        p.blocksH = d.mcusY * comp.v;
        p.ownW = int((int64_t(d.width) * comp.h + 8 * d.hmax - 1) / (8 * d.hmax));
        p.ownH = int((int64_t(d.height) * comp.v + 8 * d.vmax - 1) / (8 * d.vmax));
        for (int k = 0; k < 64; ++k) {
            p.keptIndex[k] = 255;
            if (comp.slot[k] < 64) {
                p.keptIndex[k] = uint8_t(p.kept);
                p.natural[p.kept++] = comp.slot[k];
                p.keptMask |= uint64_t(1) << k;
            }
        }
        // Populated at once: a page first read and then written would fault twice, and the
        // second fault makes every processor running the decoder's threads flush its TLB.
        p.values = ZeroPages<int16_t>(size_t(p.blocksW) * size_t(p.blocksH) * size_t(p.kept), true);
        p.nonzero = ZeroPages<uint64_t>(size_t(p.blocksW) * size_t(p.blocksH), true);
    }
}

void ProgressiveDecode::FindOrder()
{
    before.resize(d.scans.size());
    for (size_t s = 0; s < d.scans.size(); ++s) {
        const ProgressiveScan& scan = d.scans[s];
        for (const int c : scan.comps) {
            std::vector<size_t> earlier;
            for (size_t t = 0; t < s; ++t) {
                const ProgressiveScan& other = d.scans[t];
                if (other.Dc() == scan.Dc() && std::count(other.comps.begin(), other.comps.end(), c))
                    earlier.push_back(t);
            }
            before[s].push_back(std::move(earlier));
        }
    }
}

bool ProgressiveDecode::DecodeBlock(const ProgressiveScan& scan, ScanState& st, int ci, int bx, int by)
{
    const int c = scan.comps[size_t(ci)];
    Plane& p = planes[size_t(c)];
    const size_t block = p.Block(bx, by);
    int16_t* values = p.Values(block);
    if (scan.Dc()) {
        if (scan.ah)
            DcRefine(st, scan.al, values);
        else if (!DcFirst(st, scan.tables[size_t(ci)], c, scan.al, values))
            return false;
        return true;
    }
    // On copies, which the compiler can keep in registers: the coefficients' stores cannot
    // change them.
    BitReader r = st.bits;
    int eobrun = st.eobrun;
    uint64_t nonzero = p.nonzero.data()[block];
    const bool ok = scan.ah ? AcRefine(r, eobrun, scan.tables[0], scan, p, values, nonzero)
                            : AcFirst(r, eobrun, scan.tables[0], scan, p, values, nonzero);
    st.bits = r;
    st.eobrun = eobrun;
    p.nonzero.data()[block] = nonzero;
    return ok;
}

// Decodes one scan, row of MCUs by row, each row once the scans it refines have passed it.
bool ProgressiveDecode::DecodeScan(size_t index)
{
    const ProgressiveScan& scan = d.scans[index];
    const uint8_t* data = d.file.data() + scan.start;
    const bool alone = scan.comps.size() == 1;
    const Plane& first = planes[size_t(scan.comps[0])];
    // A scan of one component has MCUs of one block, over the component's own blocks.
    const int mcusX = alone ? first.ownW : d.mcusX;
    const int mcusY = alone ? first.ownH : d.mcusY;
    const int64_t interval = scan.restartInterval;
    ScanState st(data);
    uint64_t end = 8 * (interval && !scan.restarts.empty() ? scan.restarts[0].first : scan.length);
    size_t restart = 0;
    int64_t mcu = 0;
    for (int my = 0; my < mcusY; ++my) {
        for (size_t ci = 0; ci < scan.comps.size(); ++ci) {
            const int c = scan.comps[ci];
            const int rows = alone ? my + 1 : (my + 1) * d.comps[size_t(c)].v;
            for (const size_t t : before[index][ci])
                if (!progress.Wait(t, size_t(c), rows, kRowsAhead))
                    return false;
        }
        for (int mx = 0; mx < mcusX; ++mx, ++mcu) {
            if (interval && mcu > 0 && mcu % interval == 0) {
                // A restart: the next interval's data starts afresh at its marker.
                if (restart >= scan.restarts.size() || scan.restarts[restart].second != int(restart % 8) ||
                    st.bits.Pos() > end)
                    return false;
                st = ScanState(data);
                st.bits = BitReader(data, 8 * scan.restarts[restart].first);
                ++restart;
                end = 8 * (restart < scan.restarts.size() ? scan.restarts[restart].first : scan.length);
            }
            if (alone) {
                if (!DecodeBlock(scan, st, 0, mx, my))
                    return false;
            } else {
                for (size_t ci = 0; ci < scan.comps.size(); ++ci) {
                    const Component& comp = d.comps[size_t(scan.comps[ci])];
                    for (int by = 0; by < comp.v; ++by)
                        for (int bx = 0; bx < comp.h; ++bx)
                            if (!DecodeBlock(scan, st, int(ci), mx * comp.h + bx, my * comp.v + by))
                                return false;
                }
            }
            if (st.bits.Pos() > end)
                return false;
        }
        if ((my + 1) % kRowsBetweenNews == 0)
            for (const int c : scan.comps)
                progress.Tell(index, size_t(c), alone ? my + 1 : (my + 1) * d.comps[size_t(c)].v);
    }
    if (restart != scan.restarts.size())
        return false;
    for (const int c : scan.comps) progress.Tell(index, size_t(c), INT_MAX);
    return true;
}

// Makes the picture's rows of MCUs from..to once every scan has passed them.
bool ProgressiveDecode::WriteRows(int from, int to)
{
    for (size_t s = 0; s < d.scans.size(); ++s)
        for (const int c : d.scans[s].comps) {
            const Plane& p = planes[size_t(c)];
            if (!progress.Wait(s, size_t(c), std::min(p.blocksH, to * d.comps[size_t(c)].v), 0))
                return false;
        }
    Workspace w;
    if (!w.held)
        return false;
    const int y0 = from * d.mcuH, y1 = std::min(to * d.mcuH, d.outH);
    pictureMemory->Populate(size_t(y0 * bytesPerLine), size_t(y1 * bytesPerLine));
    for (int my = from; my < to; ++my)
        for (int mx = 0; mx < d.mcusX; ++mx) {
            for (const BlockPlan& b : d.blocks) {
                const Component& comp = d.comps[size_t(b.comp)];
                const Plane& p = planes[size_t(b.comp)];
                const size_t block = p.Block(mx * comp.h + b.bx, my * comp.v + b.by);
                const int16_t* v = p.Values(block);
                w.coef[0] = v[0];
                unsigned rows = 1;
                // The AC values kept that are not zero.
                for (uint64_t m = p.nonzero.data()[block] & p.keptMask; m; m &= m - 1) {
                    const int i = p.keptIndex[__builtin_ctzll(m)];
                    w.coef[p.natural[i]] = v[i];
                    rows |= 1u << (p.natural[i] / 8);
                }
                comp.inverseDct(w.coef, comp, rows, w.planes[b.comp] + b.offset);
            }
            d.WriteMcu(int64_t(my) * d.mcusX + mx, w, out, bytesPerLine);
        }
    d.WriteHeld(w, out, bytesPerLine);
    for (size_t c = 0; c < planes.size(); ++c)
        planes[c].Release(from * d.comps[c].v, to * d.comps[c].v);
    return true;
}

// The picture, in pages that each band of rows populates before it writes them: first touches
// by several threads at once cost more in faults. The pages stay unused until then, while the
// coefficients' memory is given back.
QImage PictureInPages(int width, int height, ZeroPages<uchar>*& pages)
{
    const qsizetype bytesPerLine = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    auto owned = std::make_unique<ZeroPages<uchar>>(size_t(bytesPerLine) * size_t(height), false);
    QImage image(owned->data(), width, height, bytesPerLine, QImage::Format_BGR888,
                 [](void* p) { delete static_cast<ZeroPages<uchar>*>(p); }, owned.get());
    if (image.isNull())
        throw std::bad_alloc();
    pages = owned.release();
    return image;
}

}  // namespace

QImage ParallelJpeg::Impl::DecodeProgressive(int scale)
{
    Plan(scale);
    QImage image;
    ZeroPages<uchar>* pictureMemory = nullptr;  // the image's own
    std::unique_ptr<ProgressiveDecode> run;
    try {
        image = PictureInPages(outW, outH, pictureMemory);
        run = std::make_unique<ProgressiveDecode>(*this);
        run->MakePlanes();
        run->FindOrder();
    } catch (const std::bad_alloc&) {
        return QImage();
    }
    ProgressiveDecode& r = *run;
    r.out = image.bits();
    r.bytesPerLine = image.bytesPerLine();
    r.pictureMemory = pictureMemory;

    // The stages: the scans in their order, then bands of MCU rows. A thread takes the next
    // stage when it is free; a stage only ever waits for earlier ones, which have all been
    // taken, so the work always goes on.
    const int scanStages = int(scans.size());
    const int bands = std::min(mcusY, kBandsPerProcessor * ProcessorCount());
    const int stages = scanStages + bands;
    std::atomic<int> next{0};
    ParallelFor(std::min(stages, std::max(ProcessorCount(), scanStages + 1)), [&](int) {
        for (int s = next++; s < stages && !r.progress.Failed(); s = next++) {
            bool ok = false;
            try {
                if (s < scanStages) {
                    ok = r.DecodeScan(size_t(s));
                } else {
                    const int band = s - scanStages;
                    ok = r.WriteRows(int(int64_t(mcusY) * band / bands), int(int64_t(mcusY) * (band + 1) / bands));
                }
            } catch (const std::bad_alloc&) {
            }
            if (!ok)
                r.progress.Fail();
        }
    });
    return r.progress.Failed() ? QImage() : image;
}

}  // namespace platform
