#pragma once
// An ordered list of texts that allows duplicates and finds a text without regard to letter
// case through a hash index. The index is rebuilt lazily, only after the list changed.
#include <QHash>
#include <QString>
#include <QStringList>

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
            lastIndex_.insert(s.toUpper(), int(items_.size()) - 1);
    }
    void AddStrings(const QStringList& list)
    {
        for (const QString& s : list)
            Add(s);
    }
    void Insert(int i, const QString& s)
    {
        items_.insert(i, s);
        indexValid_ = false;
    }
    void Delete(int i)
    {
        items_.removeAt(i);
        indexValid_ = false;
    }
    void Move(int from, int to)
    {
        items_.move(from, to);
        indexValid_ = false;
    }
    void Set(int i, const QString& s)
    {
        items_[i] = s;
        indexValid_ = false;
    }
    void Clear()
    {
        items_.clear();
        lastIndex_.clear();
        indexValid_ = true;
    }
    void Assign(const QStringList& list)
    {
        items_ = list;
        indexValid_ = false;
    }

    // Index of the last occurrence of s, compared without regard to case; -1 when absent.
    int LastIndexOf(const QString& s) const
    {
        if (!indexValid_)
            Rebuild();
        return lastIndex_.value(s.toUpper(), -1);
    }
    bool Contains(const QString& s) const { return LastIndexOf(s) >= 0; }

    bool operator==(const THashedStringList& o) const { return items_ == o.items_; }
    bool operator!=(const THashedStringList& o) const { return !(*this == o); }

private:
    void Rebuild() const
    {
        lastIndex_.clear();
        lastIndex_.reserve(items_.size());
        for (int i = 0; i < items_.size(); ++i)
            lastIndex_.insert(items_[i].toUpper(), i);
        indexValid_ = true;
    }

    QStringList items_;
    mutable QHash<QString, int> lastIndex_;
    mutable bool indexValid_ = true;
};
