/*
 * Reads INI text into sections of key/value pairs, where section names and keys are compared
 * trimmed and case-folded. The constructor strips a UTF-8 byte order mark and decodes the bytes as
 * UTF-8, or with the fallback when they are not valid UTF-8. Parse then fills sections_ in file
 * order and index_, which maps each folded section name to its position there. Each section maps
 * folded keys to cleaned values and keeps the keys' own spellings in file order. When a section
 * name or a key repeats, only the first one counts. Every lookup goes through Find and Value.
 */
#include "platform/system/IniFile.h"

#include <QFile>
#include <QStringDecoder>
#include <limits>

namespace platform {
namespace {

QString Fold(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

// The value as the profile functions give it: trimmed, one pair of surrounding double
// quotes removed, cut to the longest value they read.
QString CleanValue(const QString& raw)
{
    QString v = raw.trimmed();
    // A lone quote, as in "a, is kept, and "" becomes empty.
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.mid(1, v.size() - 2);
    if (v.size() > IniFile::MaxValueLength) {
        int n = IniFile::MaxValueLength;
        // When the last kept unit is the first half of a surrogate pair, one unit less is kept.
        if (v.at(n - 1).isHighSurrogate())
            --n;  // never cut a character in two
        v.truncate(n);
    }
    return v;
}

int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

}  // namespace

IniFile::IniFile(const QString& path, const Fallback& fallback) : path_(path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Files saved by older editors are in a single-byte code page: a file that is not valid
    // UTF-8 is read by the fallback, or as Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // hasError reflects the whole buffer, so a single invalid byte sends all of the text to the
    // fallback.
    if (utf8.hasError())
        text = fallback ? fallback(bytes) : QString::fromLatin1(bytes);
    Parse(text);
}

IniFile IniFile::FromText(const QString& text)
{
    IniFile ini;
    ini.Parse(text);
    return ini;
}

void IniFile::Parse(const QString& text)
{
    Section* current = nullptr;
    // A "\r" before the "\n" is removed by the trim below.
    const QStringList lines = text.split('\n');
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const int close = line.indexOf(']');
            // "[ Main ]" gives "Main"; when "]" is missing, the name runs to the end of the line,
            // and text after "]" is ignored.
            const QString name = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            const QString folded = Fold(name);
            if (index_.contains(folded)) {
                // With current null, the keys of a repeated section are dropped, and so are keys
                // that come before any section.
                current = nullptr;  // only the first section of a name is read
            } else {
                index_.insert(folded, sections_.size());
                sections_.append(Section{});
                current = &sections_.last();
            }
            continue;
        }
        if (!current)
            continue;
        // The split is at the first "=", so "a=b=c" gives the key a and the value "b=c".
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        const QString folded = Fold(key);
        // A repeated key keeps its first value, and its spelling is not added to keys again.
        if (current->values.contains(folded))
            continue;
        current->values.insert(folded, CleanValue(line.mid(eq + 1)));
        current->keys.append(key);
    }
}

const IniFile::Section* IniFile::Find(const QString& section) const
{
    const auto it = index_.constFind(Fold(section));
    return it == index_.constEnd() ? nullptr : &sections_.at(*it);
}

std::optional<QString> IniFile::Value(const QString& section, const QString& key) const
{
    const Section* s = Find(section);
    if (!s)
        return std::nullopt;
    const auto it = s->values.constFind(Fold(key));
    if (it == s->values.constEnd())
        return std::nullopt;
    return *it;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    return Value(section, key).value_or(def);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const std::optional<QString> v = Value(section, key);
    if (!v)
        return def;
    return ParseInteger(*v).value_or(def);
}

bool IniFile::SectionExists(const QString& section) const
{
    return Find(section) != nullptr;
}

QStringList IniFile::Keys(const QString& section) const
{
    const Section* s = Find(section);
    return s ? s->keys : QStringList();
}

std::optional<int> IniFile::ParseInteger(const QString& text)
{
    const QString s = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    // Takes "$" or "0x" after an optional sign, so "-$10" is read as hexadecimal.
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it, or an empty text, gives no number.
    if (i >= s.size())
        return std::nullopt;
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
        // Only ASCII digits count, so embedded blanks or other Unicode digits reject the text.
        const int d = hex ? HexDigit(s[i]) : (s[i].isDigit() && s[i].unicode() < 128 ? s[i].unicode() - '0' : -1);
        if (d < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + uint64_t(d);
        // The value stops at 32 bits, so the uint64_t never overflows.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (hex) {
        // Hexadecimal covers the 32 bits, as the class library's conversion does.
        const auto bits = int32_t(uint32_t(value));
        // "$FFFFFFFF" gives -1; "-$1" computes 0 - 1 as 0xFFFFFFFF, which is also -1.
        return negative ? int(0 - uint32_t(bits)) : int(bits);
    }
    if (negative) {
        // The negative limit is one larger, so "-2147483648" is accepted while "2147483648" is
        // not.
        if (value > uint64_t(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
        return int(-int64_t(value));
    }
    if (value > uint64_t(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(value);
}

}  // namespace platform
