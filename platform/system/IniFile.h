#pragma once
// Read-only INI file with the rules of the Windows profile functions, which the language
// packs are written for: section and key names match without regard to case, a value is
// trimmed and loses one pair of surrounding double quotes, at most MaxValueLength characters
// of a value are read, and a key that is present with an empty value gives an empty text
// (only a missing key gives the default). The first section of a name and, within it, the
// first key of a name count. Lines starting with ";" are comments. Files are UTF-8 (a byte
// order mark is skipped); a file that is not valid UTF-8 is decoded by the caller's fallback,
// or as Latin-1 without one. A missing or unreadable file reads as an empty one.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace platform {

class IniFile {
public:
    static constexpr int MaxValueLength = 2047;

    // Decodes the bytes of a file that is not valid UTF-8.
    using Fallback = std::function<QString(const QByteArray& bytes)>;

    explicit IniFile(const QString& path, const Fallback& fallback = {});
    // The INI text itself, already decoded (path() is empty).
    static IniFile FromText(const QString& text);

    const QString& path() const { return path_; }

    // The value, or nothing when the section or the key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal with an optional sign, or hexadecimal as "$1F" or "0x1F" (32 bits); a missing
    // key, an empty value or a value that is not such a number gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;

    bool SectionExists(const QString& section) const;
    // The key names of a section in file order (first occurrences only).
    QStringList Keys(const QString& section) const;

    // The integer rule of ReadInteger on a text.
    static std::optional<int> ParseInteger(const QString& text);

private:
    IniFile() = default;
    struct Section {
        QStringList keys;                // as spelled, in file order
        QHash<QString, QString> values;  // by folded key name
    };
    void Parse(const QString& text);
    const Section* Find(const QString& section) const;

    QString path_;
    QVector<Section> sections_;
    QHash<QString, int> index_;  // folded section name -> first section of that name
};

}  // namespace platform
