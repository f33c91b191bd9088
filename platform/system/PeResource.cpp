/*
 * Reads one string from the string table of a Windows PE file, either from a file on disk or from
 * bytes in memory. Bytes puts either source behind a reader callback and checks the bounds of each
 * read. ReadHeaders finds the resource directory and the section table, and RvaToOffset turns
 * virtual addresses into file offsets. ResourceTree walks the type, block and language levels,
 * ChooseLanguage picks a language entry, and StringInBlock takes the string out of its 16-string
 * block. Any failure along the way gives nullopt rather than an error.
 */
#include "platform/system/PeResource.h"

#include <QHash>
#include <QLocale>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <functional>

namespace platform {
namespace {

constexpr uint32_t kResourceTypeString = 6;
// The top bit of an entry's target marks a subdirectory, with the rest as its offset; the top bit
// of an entry's id marks a named entry, which ForEach skips.
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint16_t kLangNeutral = 0;
constexpr uint16_t kLangEnglishUs = 0x0409;

// Bounds-checked little-endian reads from a file or from memory.
class Bytes {
public:
    using Reader = std::function<bool(uint64_t offset, char* out, uint64_t count)>;
    Bytes(uint64_t size, Reader read) : size_(size), read_(std::move(read)) {}
    uint64_t size() const { return size_; }
    // Compares count with size - offset rather than offset + count, so large values cannot wrap
    // around: with size 100, has(96, 4) is true and has(97, 4) is false.
    bool has(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    std::optional<QByteArray> bytes(uint64_t offset, uint64_t count) const
    {
        if (!has(offset, count))
            return std::nullopt;
        // A failed or short read drops the whole result.
        QByteArray out(qsizetype(count), Qt::Uninitialized);
        if (!read_(offset, out.data(), count))
            return std::nullopt;
        return out;
    }
    std::optional<uint16_t> u16(uint64_t offset) const
    {
        uint8_t v[2];
        if (!has(offset, 2) || !read_(offset, reinterpret_cast<char*>(v), 2))
            return std::nullopt;
        return uint16_t(v[0] | v[1] << 8);
    }
    std::optional<uint32_t> u32(uint64_t offset) const
    {
        uint8_t v[4];
        if (!has(offset, 4) || !read_(offset, reinterpret_cast<char*>(v), 4))
            return std::nullopt;
        return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
    }

private:
    uint64_t size_;
    Reader read_;
};

struct Section {
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
};

// The parts of the headers that lead to the resources.
struct PeImage {
    uint32_t resourceRva = 0;
    uint32_t resourceSize = 0;
    uint64_t sectionTable = 0;
    uint16_t sectionCount = 0;
};

std::optional<PeImage> ReadHeaders(const Bytes& b)
{
    // A failed read gives nullopt, which also compares unequal, so a file shorter than two bytes
    // is rejected here as well.
    if (b.u16(0) != uint16_t(0x5A4D))  // "MZ"
        return std::nullopt;
    const auto pe = b.u32(0x3C);
    if (!pe || b.u32(*pe) != uint32_t(0x00004550))  // "PE\0\0"
        return std::nullopt;
    // The COFF header follows the four-byte signature: the section count is at +2, the optional
    // header's size at +16, and the optional header starts after the 20 bytes of this header.
    const uint64_t coff = uint64_t(*pe) + 4;
    const auto sections = b.u16(coff + 2);
    const auto optSize = b.u16(coff + 16);
    const uint64_t opt = coff + 20;
    const auto magic = b.u16(opt);
    if (!sections || !optSize || !magic)
        return std::nullopt;
    uint64_t dirCountAt = 0;
    // The magic picks the layout: the data-directory count lies 92 bytes into a PE32 optional
    // header and 108 bytes into a PE32+ one.
    if (*magic == 0x10B)
        dirCountAt = opt + 92;  // PE32
    else if (*magic == 0x20B)
        dirCountAt = opt + 108;  // PE32+
    else
        return std::nullopt;
    const auto dirCount = b.u32(dirCountAt);
    // At least three directories are needed, and the third must end within the optional header's
    // declared size.
    if (!dirCount || *dirCount < 3 || dirCountAt + 4 + 3 * 8 > opt + *optSize)
        return std::nullopt;
    PeImage img;
    // Each directory entry is 8 bytes, an address and then a size; index 2 is the resource
    // directory.
    const uint64_t resourceDir = dirCountAt + 4 + 2 * 8;
    img.resourceRva = b.u32(resourceDir).value_or(0);
    img.resourceSize = b.u32(resourceDir + 4).value_or(0);
    // The section table follows the optional header at its declared size, with 40 bytes per
    // section, and all of it must lie in the file.
    img.sectionTable = opt + *optSize;
    img.sectionCount = *sections;
    if (img.resourceRva == 0 || !b.has(img.sectionTable, uint64_t(img.sectionCount) * 40))
        return std::nullopt;
    return img;
}

// The file offset of a relative virtual address, with the bytes available from there
// within its section's raw data.
std::optional<std::pair<uint64_t, uint64_t>> RvaToOffset(const Bytes& b, const PeImage& img, uint32_t rva)
{
    for (uint16_t i = 0; i < img.sectionCount; ++i) {
        const uint64_t at = img.sectionTable + uint64_t(i) * 40;
        const auto va = b.u32(at + 12), vsize = b.u32(at + 8), rawSize = b.u32(at + 16), rawOffset = b.u32(at + 20);
        if (!va || !vsize || !rawSize || !rawOffset)
            return std::nullopt;
        const Section s{*va, *vsize, *rawSize, *rawOffset};
        // A section spans the larger of its virtual and raw sizes. Example: virtual address
        // 0x1000, virtual size 0x800, raw size 0x600, raw offset 0x400. RVA 0x1200 then gives
        // offset 0x600 with up to 0x400 bytes. RVA 0x1700 lies inside the section but beyond its
        // raw data, so it gives nothing.
        const uint64_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva < s.virtualAddress || rva - s.virtualAddress >= extent)
            continue;
        const uint64_t delta = rva - s.virtualAddress;
        if (delta >= s.rawSize)
            return std::nullopt;  // in the zero-filled tail: no data in the file
        const uint64_t offset = uint64_t(s.rawOffset) + delta;
        if (offset >= b.size())
            return std::nullopt;
        // The length is also cut at the end of the file, so a section that claims more raw data
        // than the file holds is never read past the file.
        return std::make_pair(offset, std::min<uint64_t>(s.rawSize - delta, b.size() - offset));
    }
    return std::nullopt;
}

// A resource directory inside the resource section.
class ResourceTree {
public:
    // base and size are the file offset and length of the resource section from RvaToOffset; every
    // tree offset is relative to base and is checked by Contains.
    ResourceTree(const Bytes& b, uint64_t base, uint64_t size) : b_(b), base_(base), size_(size) {}

    // The entry with this id in the directory at dirOffset (relative to the section).
    std::optional<uint32_t> Find(uint32_t dirOffset, uint32_t id) const
    {
        std::optional<uint32_t> found;
        ForEach(dirOffset, [&](uint32_t entryId, uint32_t target) {
            if (entryId == id && !found)
                found = target;
        });
        return found;
    }

    // Calls f(id, target) for each entry with a numeric id.
    template <class F>
    void ForEach(uint32_t dirOffset, F f) const
    {
        if (!Contains(dirOffset, 16))
            return;
        // A directory has a 16-byte header whose last two 16-bit fields count its named and
        // numbered entries; the 8-byte entries follow that header.
        const auto named = b_.u16(base_ + dirOffset + 12);
        const auto numbered = b_.u16(base_ + dirOffset + 14);
        if (!named || !numbered)
            return;
        for (uint32_t i = 0; i < uint32_t(*named) + *numbered; ++i) {
            const uint64_t entry = uint64_t(dirOffset) + 16 + uint64_t(i) * 8;
            // An entry outside the section ends the walk.
            if (!Contains(entry, 8))
                return;
            const auto name = b_.u32(base_ + entry);
            const auto target = b_.u32(base_ + entry + 4);
            if (!name || !target)
                return;
            if (*name & kSubdirectoryBit)
                continue;  // named entries are not looked for
            f(*name, *target);
        }
    }

    bool Contains(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }

private:
    const Bytes& b_;
    uint64_t base_;
    uint64_t size_;
};

// The subdirectory an entry's target names, or nothing when it names data. The tree is
// walked exactly three levels deep, so a damaged offset cannot make the walk loop.
std::optional<uint32_t> Subdirectory(std::optional<uint32_t> target)
{
    if (!target || !(*target & kSubdirectoryBit))
        return std::nullopt;
    return *target & ~kSubdirectoryBit;
}

// The Windows primary language id of the user's language (the default locale's); 0 when it has
// none here.
uint16_t UserPrimaryLanguage()
{
    // Maps Qt languages to the primary language ids used in resource tables. Languages missing
    // from the table give 0, which skips the user's-language step in ChooseLanguage.
    static const QHash<QLocale::Language, uint16_t> ids = {
        {QLocale::Arabic, 0x01},     {QLocale::Bulgarian, 0x02},       {QLocale::Catalan, 0x03},
        {QLocale::Chinese, 0x04},    {QLocale::Czech, 0x05},           {QLocale::Danish, 0x06},
        {QLocale::German, 0x07},     {QLocale::Greek, 0x08},           {QLocale::English, 0x09},
        {QLocale::Spanish, 0x0A},    {QLocale::Finnish, 0x0B},         {QLocale::French, 0x0C},
        {QLocale::Hebrew, 0x0D},     {QLocale::Hungarian, 0x0E},       {QLocale::Icelandic, 0x0F},
        {QLocale::Italian, 0x10},    {QLocale::Japanese, 0x11},        {QLocale::Korean, 0x12},
        {QLocale::Dutch, 0x13},      {QLocale::NorwegianBokmal, 0x14}, {QLocale::NorwegianNynorsk, 0x14},
        {QLocale::Polish, 0x15},     {QLocale::Portuguese, 0x16},      {QLocale::Romanian, 0x18},
        {QLocale::Russian, 0x19},    {QLocale::Croatian, 0x1A},        {QLocale::Slovak, 0x1B},
        {QLocale::Albanian, 0x1C},   {QLocale::Swedish, 0x1D},         {QLocale::Thai, 0x1E},
        {QLocale::Turkish, 0x1F},    {QLocale::Indonesian, 0x21},      {QLocale::Ukrainian, 0x22},
        {QLocale::Slovenian, 0x24},  {QLocale::Estonian, 0x25},        {QLocale::Latvian, 0x26},
        {QLocale::Lithuanian, 0x27}, {QLocale::Vietnamese, 0x2A},
    };
    return ids.value(QLocale().language(), 0);
}

// The data entry of the chosen language in a language directory: the user's language first, as
// Windows chooses, then the neutral one, US English, and the first the table has.
std::optional<uint32_t> ChooseLanguage(const ResourceTree& tree, uint32_t langDir)
{
    if (const uint16_t user = UserPrimaryLanguage()) {
        std::optional<uint32_t> own;
        tree.ForEach(langDir, [&](uint32_t lang, uint32_t target) {
            // Only the low 10 bits, the primary language, are compared, so every sublanguage
            // matches: 0x0407 and 0x0807 both match a user id of 0x07. At each step, entries that
            // point to a further subdirectory are passed over, because only a data entry can hold
            // the block.
            if (!own && (lang & 0x3FF) == user && !(target & kSubdirectoryBit))
                own = target;
        });
        if (own)
            return own;
    }
    // These are exact ids, neutral first and then US English.
    for (uint16_t lang : {kLangNeutral, kLangEnglishUs}) {
        const auto entry = tree.Find(langDir, lang);
        if (entry && !(*entry & kSubdirectoryBit))
            return entry;
    }
    std::optional<uint32_t> first;
    tree.ForEach(langDir, [&](uint32_t, uint32_t target) {
        if (!first && !(target & kSubdirectoryBit))
            first = target;
    });
    return first;
}

// String `index` of a block of 16 strings, each a 16-bit length and that many UTF-16 units.
std::optional<QString> StringInBlock(const QByteArray& block, int index, int maxChars)
{
    const Bytes b(uint64_t(block.size()), [&](uint64_t offset, char* out, uint64_t count) {
        std::copy_n(block.constData() + offset, count, out);
        return true;
    });
    // The strings before index are skipped by their lengths, and an empty string takes up just its
    // 2-byte length.
    uint64_t at = 0;
    for (int i = 0; i < index; ++i) {
        const auto length = b.u16(at);
        if (!length)
            return std::nullopt;
        at += 2 + uint64_t(*length) * 2;
    }
    const auto length = b.u16(at);
    if (!length || !b.has(at + 2, uint64_t(*length) * 2))
        return std::nullopt;
    // At most maxChars - 1 units are kept: maxChars 10 and a 20-unit string give 9 units, and a
    // maxChars of 0 or 1 gives an empty text.
    const int take = std::min<int>(*length, std::max(0, maxChars - 1));
    QString text(take, Qt::Uninitialized);
    for (int c = 0; c < take; ++c) text[c] = QChar(qFromLittleEndian<quint16>(block.constData() + at + 2 + 2 * c));
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);  // never end on half a character
    return text;
}

std::optional<QString> LoadPeStringFrom(const Bytes& b, uint16_t id, int maxChars)
{
    const auto img = ReadHeaders(b);
    if (!img)
        return std::nullopt;
    const auto res = RvaToOffset(b, *img, img->resourceRva);
    if (!res)
        return std::nullopt;
    const ResourceTree tree(b, res->first, res->second);
    const auto typeDir = Subdirectory(tree.Find(0, kResourceTypeString));
    if (!typeDir)
        return std::nullopt;
    // Block id/16 + 1 holds the string at index id%16, so id 37 is string 5 of block 3.
    const auto langDir = Subdirectory(tree.Find(*typeDir, uint32_t(id / 16 + 1)));
    if (!langDir)
        return std::nullopt;
    const auto dataEntry = ChooseLanguage(tree, *langDir);
    // A data entry is 16 bytes, starting with the data's RVA and size, and it must lie inside the
    // resource section.
    if (!dataEntry || !tree.Contains(*dataEntry, 16))
        return std::nullopt;
    const auto dataRva = b.u32(res->first + *dataEntry);
    const auto dataSize = b.u32(res->first + *dataEntry + 4);
    if (!dataRva || !dataSize)
        return std::nullopt;
    // The data is addressed by RVA again and may lie in any section.
    const auto where = RvaToOffset(b, *img, *dataRva);
    if (!where)
        return std::nullopt;
    // A block holds at most 16 strings of 65535 units each.
    const uint64_t size = std::min<uint64_t>({*dataSize, where->second, 16 * (2 + 2 * 65535)});
    const auto block = b.bytes(where->first, size);
    if (!block)
        return std::nullopt;
    return StringInBlock(*block, id % 16, maxChars);
}

}  // namespace

std::optional<QString> LoadPeStringFromData(const QByteArray& data, uint16_t id, int maxChars)
{
    const Bytes b(uint64_t(data.size()), [&](uint64_t offset, char* out, uint64_t count) {
        std::copy_n(data.constData() + offset, count, out);
        return true;
    });
    return LoadPeStringFrom(b, id, maxChars);
}

std::optional<QString> LoadPeString(const QString& path, uint16_t id, int maxChars)
{
    // Only the few parts on the way to the string are read: screen-saver files may be large.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Each read seeks first and must return the exact count; otherwise that read fails.
    const Bytes b(uint64_t(file.size()), [&](uint64_t offset, char* out, uint64_t count) {
        return file.seek(qint64(offset)) && file.read(out, qint64(count)) == qint64(count);
    });
    return LoadPeStringFrom(b, id, maxChars);
}

}  // namespace platform
