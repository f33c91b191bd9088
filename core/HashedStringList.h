#pragma once
// An ordered list of texts that allows duplicates and finds a text without regard to letter
// case through a hash index. The index is rebuilt lazily, only after the list changed; appending
// to a list whose index is built keeps the index up to date.
//
// Letters are compared by their simple upper-case forms, one UTF-16 unit at a time, so a look-up
// neither allocates nor scans the list.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

class THashedStringList {
public:
    THashedStringList() = default;
    explicit THashedStringList(QStringList items) : items_(std::move(items)) {}

    int Count() const { return int(items_.size()); }
    bool IsEmpty() const { return items_.isEmpty(); }
    const QString& operator[](int i) const { return items_[i]; }
    const QStringList& Strings() const { return items_; }
    QStringList::const_iterator begin() const { return items_.cbegin(); }
    QStringList::const_iterator end() const { return items_.cend(); }

    void Add(const QString& s)
    {
        items_.append(s);
        if (indexValid_)
            IndexInsert(int(items_.size()) - 1);
    }
    void AddStrings(const QStringList& list)
    {
        if (!indexValid_) {
            items_.append(list);
            return;
        }
        for (const QString& s : list) Add(s);
    }
    void Insert(int i, const QString& s)
    {
        items_.insert(i, s);
        Invalidate();
    }
    void Delete(int i)
    {
        items_.removeAt(i);
        Invalidate();
    }
    void Move(int from, int to)
    {
        items_.move(from, to);
        Invalidate();
    }
    void Set(int i, const QString& s)
    {
        items_[i] = s;
        Invalidate();
    }
    void Clear()
    {
        items_.clear();
        Invalidate();
    }
    void Assign(const QStringList& list)
    {
        items_ = list;
        Invalidate();
    }

    // Index of the last occurrence of s, compared without regard to case; -1 when absent.
    int LastIndexOf(const QString& s) const;
    // Index of the last occurrence of exactly s, or when there is none, of s without regard to
    // case; -1 when absent. (Names that differ only in case are different files here.)
    int LastIndexOfExactFirst(const QString& s) const;
    bool Contains(const QString& s) const { return LastIndexOf(s) >= 0; }

    bool operator==(const THashedStringList& o) const { return items_ == o.items_; }
    bool operator!=(const THashedStringList& o) const { return !(*this == o); }

    // The hash and the equality of the index (exposed for tests).
    static uint32_t KeyHash(QStringView s);
    static bool KeyEqual(QStringView a, QStringView b);

private:
    void Invalidate()
    {
        indexValid_ = false;
        used_ = 0;
        std::vector<uint64_t>().swap(slots_);
    }
    void Rebuild() const;
    // Makes item i the last occurrence of its text in the index.
    void IndexInsert(int i) const;
    void Place(uint64_t slot) const;

    QStringList items_;
    // Open addressing, linear probing: each slot holds the key's hash in its upper 32 bits and
    // the index of the text's last occurrence plus 1 in its lower 32 bits; 0 is an empty slot.
    mutable std::vector<uint64_t> slots_;
    mutable int used_ = 0;
    // Off until the first look-up, so that filling a list costs no hashing.
    mutable bool indexValid_ = false;
};
