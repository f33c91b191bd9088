/*
 * Implements the case-insensitive hash index: KeyHash and KeyEqual fold each UTF-16 unit alike, so
 * texts that compare equal always hash alike. LastIndexOf rebuilds the index when needed and
 * probes it. IndexInsert keeps one slot per distinct text, pointing at its latest item, and
 * doubles the table so that at most half the slots are used.
 */
#include "core/HashedStringList.h"

#include <QChar>

#include <algorithm>

namespace {

inline char16_t Fold(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
    return char16_t(QChar::toUpper(char32_t(c)));
}

// Spreads all bits of h into the low bits, which are the only ones the probe mask keeps.
inline uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

constexpr uint64_t kIndexMask = 0xFFFFFFFFULL;

}  // namespace

uint32_t THashedStringList::KeyHash(QStringView s)
{
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ uint64_t(n);
    qsizetype i = 0;
    // Four units at a time: each step folds them into one 64-bit word.
    for (; i + 4 <= n; i += 4) {
        const uint64_t w = uint64_t(Fold(p[i])) | uint64_t(Fold(p[i + 1])) << 16 | uint64_t(Fold(p[i + 2])) << 32 |
                           uint64_t(Fold(p[i + 3])) << 48;
        h = (h ^ w) * 0x100000001B3ULL;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ Fold(p[i])) * 0x100000001B3ULL;
    return uint32_t(Mix(h));
}

bool THashedStringList::KeyEqual(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    for (qsizetype i = 0, n = a.size(); i < n; ++i) {
        if (x[i] != y[i] && Fold(x[i]) != Fold(y[i]))
            return false;
    }
    return true;
}

int THashedStringList::LastIndexOf(const QString& s) const
{
    if (!indexValid_)
        Rebuild();
    if (slots_.empty())
        return -1;
    const uint32_t h = KeyHash(s);
    const size_t mask = slots_.size() - 1;
    // The probe always ends because at least half the slots are empty; the stored hash is compared
    // before the costlier KeyEqual.
    for (size_t b = h & mask;; b = (b + 1) & mask) {
        const uint64_t slot = slots_[b];
        if (slot == 0)
            return -1;
        // Slots hold the index plus one, so item 0 is stored as 1.
        const int i = int((slot & kIndexMask) - 1);
        if (uint32_t(slot >> 32) == h && KeyEqual(items_[i], s))
            return i;
    }
}

int THashedStringList::LastIndexOfExactFirst(const QString& s) const
{
    const int last = LastIndexOf(s);  // no exact occurrence lies after it
    // Example: with items A.jpg, a.jpg, A.JPG and s = a.jpg, LastIndexOf gives 2 and the scan
    // returns 1; for a.JPG no item matches exactly, so 2 is returned.
    for (int i = last; i >= 0; --i)
        if (items_[i] == s)
            return i;
    return last;
}

void THashedStringList::Rebuild() const
{
    // Example: 20 items give 64 slots, the smallest power of two from 16 up that reaches twice the
    // count. This keeps the mask valid and the load at most half.
    size_t capacity = 16;
    while (capacity < size_t(items_.size()) * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    used_ = 0;
    indexValid_ = true;
    // Inserting in list order lets each later duplicate take over its text's slot.
    for (int i = 0; i < items_.size(); ++i) IndexInsert(i);
}

void THashedStringList::IndexInsert(int i) const
{
    if (size_t(used_ + 1) * 2 > slots_.size()) {
        std::vector<uint64_t> old(std::max<size_t>(16, slots_.size() * 2), 0);
        old.swap(slots_);
        for (uint64_t slot : old) {
            if (slot != 0)
                Place(slot);
        }
    }
    const uint32_t h = KeyHash(items_[i]);
    const size_t mask = slots_.size() - 1;
    for (size_t b = h & mask;; b = (b + 1) & mask) {
        uint64_t& slot = slots_[b];
        if (slot == 0) {
            slot = uint64_t(h) << 32 | uint64_t(i + 1);
            ++used_;
            return;
        }
        const int j = int((slot & kIndexMask) - 1);
        // The text is already indexed: the slot now points at the later item i, and used_ is not
        // counted again.
        if (uint32_t(slot >> 32) == h && KeyEqual(items_[j], items_[i])) {
            slot = uint64_t(h) << 32 | uint64_t(i + 1);
            return;
        }
    }
}

void THashedStringList::Place(uint64_t slot) const
{
    const size_t mask = slots_.size() - 1;
    size_t b = uint32_t(slot >> 32) & mask;
    while (slots_[b] != 0) b = (b + 1) & mask;
    slots_[b] = slot;
}
