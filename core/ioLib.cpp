/*
 * Answers questions about files and folders for the rest of the program: whether they exist, their
 * size, date, type description, display title, folder-listing record and picture dimensions. A
 * missing path gets a neutral answer. A file that exists but cannot be opened or parsed raises
 * KvError. GetImageSize picks a header reader from the extension, and each reader reads only the
 * few header bytes it needs: ReadJpegSize walks the JPEG markers, and ReadBmpSize reads fixed
 * offsets.
 */
#include "core/ioLib.h"

#include "platform/KvError.h"
#include "platform/system/PeResource.h"
#include "platform/system/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <optional>

namespace ioLib {
namespace {

// The extension of the path's last component, the full stop included, in its own case.
QString ExtensionOf(const QString& path)
{
    // The dot is searched for in the file name only, so a dot in a folder name never counts:
    // "photo.JPG" gives ".JPG", "a.tar.gz" gives ".gz", and ".profile" gives the whole name.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot);
}

}  // namespace

bool FileExists(const QString& path)
{
    // An empty path is refused first. isFile follows symbolic links, so a link to a regular file
    // counts and a folder never does.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

namespace {

uint16_t BigEndian16(const QByteArray& b, int at)
{
    // Two bytes as an unsigned big-endian value: 0x01 0xE0 gives 480. The caller makes sure both
    // bytes exist.
    return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1]));
}

uint32_t LittleEndian32(const QByteArray& b, int at)
{
    // Little-endian, as the bitmap headers store numbers: 0x28 0x00 0x00 0x00 gives 40.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

[[noreturn]] void NotAPicture(const QString& kind, const QString& path)
{
    throw KvError(QStringLiteral("%1 is not a valid %2 picture.").arg(QDir::toNativeSeparators(path), kind));
}

// The frame size from the start-of-frame marker of a JPEG file, read as the JPEG decoder
// reads the header: markers and their segments up to the first frame, nothing of the image.
std::optional<std::pair<int32_t, int32_t>> ReadJpegSize(QFile& file)
{
    const QByteArray soi = file.read(2);
    if (soi.size() != 2 || uint8_t(soi[0]) != 0xFF || uint8_t(soi[1]) != 0xD8)
        return std::nullopt;
    for (;;) {
        // Skip to the next marker; any number of fill bytes may come before its code.
        char c = 0;
        do {
            if (!file.getChar(&c))
                return std::nullopt;
        } while (uint8_t(c) != 0xFF);
        do {
            if (!file.getChar(&c))
                return std::nullopt;
        } while (uint8_t(c) == 0xFF);
        const uint8_t marker = uint8_t(c);
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;  // stuffed byte, restart marker, TEM: no segment
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return std::nullopt;  // a second SOI, the end or the scan before any frame
        const QByteArray len = file.read(2);
        // The segment length counts its own two bytes, so a value below 2 is malformed, and 2
        // means an empty body.
        if (len.size() != 2 || BigEndian16(len, 0) < 2)
            return std::nullopt;
        const qint64 bodySize = BigEndian16(len, 0) - 2;
        // Frames that the JPEG decoder reads: baseline, extended, progressive (Huffman or arithmetic).
        const bool frame = marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
        // The remaining start-of-frame codes are C3, C5 to C7, CB and CD to CF. C4, C8 and CC are
        // other segment types and are skipped below.
        const bool otherFrame =
            marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && !frame;
        if (otherFrame)
            return std::nullopt;  // lossless or hierarchical: not supported
        if (frame) {
            // After the length come the precision (1 byte), the height (2) and the width (2). A
            // frame body also needs the component count, hence the minimum of 6.
            const QByteArray sof = file.read(5);
            if (bodySize < 6 || sof.size() != 5)
                return std::nullopt;
            const int32_t height = BigEndian16(sof, 1);
            const int32_t width = BigEndian16(sof, 3);
            if (width == 0 || height == 0)
                return std::nullopt;
            return std::make_pair(width, height);
        }
        // Every other segment is skipped whole; a short skip means the file ended early.
        if (file.skip(bodySize) != bodySize)
            return std::nullopt;
    }
}

// The size from a Windows bitmap's file and info headers; the height of a top-down bitmap is
// stored negative.
std::optional<std::pair<int32_t, int32_t>> ReadBmpSize(QFile& file)
{
    // A 14-byte file header comes first, then the info header. The info header's size, at offset
    // 14, tells its layout, and the width starts at 18.
    const QByteArray head = file.read(26);
    if (head.size() < 18 || head[0] != 'B' || head[1] != 'M')
        return std::nullopt;
    const uint32_t infoSize = LittleEndian32(head, 14);
    if (infoSize == 12) {  // OS/2 core header: 16-bit unsigned width and height
        if (head.size() < 22)
            return std::nullopt;
        const int32_t width = uint8_t(head[18]) | uint8_t(head[19]) << 8;
        const int32_t height = uint8_t(head[20]) | uint8_t(head[21]) << 8;
        if (width == 0 || height == 0)
            return std::nullopt;
        return std::make_pair(width, height);
    }
    if (infoSize < 40 || infoSize > 124 || head.size() < 26)
        return std::nullopt;
    const int32_t width = int32_t(LittleEndian32(head, 18));
    const int32_t height = int32_t(LittleEndian32(head, 22));
    // INT32_MIN is refused because negating it overflows. A stored height of -600 (a top-down
    // bitmap) gives 600.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return std::nullopt;
    return std::make_pair(width, height < 0 ? -height : height);
}

}  // namespace

TSearchRec SearchRecOf(const QFileInfo& entry)
{
    // The record is built from the entry alone. A link to a folder gets both faDirectory and
    // faSymLink, and a missing entry gets no size, time or read-only bit.
    TSearchRec rec;
    rec.Name = entry.fileName();
    const bool dots = rec.Name == "." || rec.Name == "..";
    if (entry.isDir())
        rec.Attr |= faDirectory;
    else if (!entry.isFile() && entry.exists())
        rec.Attr |= faSysFile;
    if (entry.isSymLink())
        rec.Attr |= faSymLink;
    if (rec.Name.startsWith('.') && !dots)
        rec.Attr |= faHidden;
    const auto writable = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (entry.exists() && !(entry.permissions() & writable))
        rec.Attr |= faReadOnly;
    if (entry.isFile())
        rec.Size = entry.size();
    if (entry.exists())
        rec.Time = QDateTimeToDateTime(entry.lastModified());
    return rec;
}

QString ShellDisplayName(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    // cleanPath drops a trailing slash, so a folder's own name is taken. The root has no file
    // name, so the cleaned path itself is returned.
    const QString name = QFileInfo(QDir::cleanPath(info.absoluteFilePath())).fileName();
    return name.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : name;
}

QString ItemTitle(const QString& path)
{
    if (!FileExists(path))
        return path;
    if (ExtensionOf(path) != ".scr")
        return QFileInfo(path).fileName();
    const QString title = platform::LoadPeString(path, 1).value_or(QString());
    return title.isEmpty() ? ShellDisplayName(path) : title;
}

int64_t FileSizeOf(const QString& path)
{
    if (!FileExists(path))
        return 0;
    QFile file(path);
    // The file is opened only so that an unreadable file raises; the size is then read from the
    // open file.
    if (!file.open(QIODevice::ReadOnly))
        throw KvError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return file.size();
}

TDateTime FileDateOf(const QString& path)
{
    if (!FileExists(path))
        return 0;
    return QDateTimeToDateTime(QFileInfo(path).lastModified());
}

QString ShellTypeName(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !(info.isFile() || info.isDir()))
        return QStringLiteral("NOT FOUND!");
    // The MIME database's type description, cut to 79 characters.
    return QMimeDatabase().mimeTypeForFile(info).comment().left(79);
}

bool IsSubFolderEntry(const TSearchRec& record)
{
    // Attr must equal faDirectory exactly, so a hidden, read-only or linked folder does not count.
    return record.Attr == faDirectory && record.Name != "." && record.Name != "..";
}

bool FolderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool GetImageSize(const QString& path, int32_t& width, int32_t& height)
{
    if (!FileExists(path))
        return false;
    // The extension is compared in lower case, so ".JPG" and ".Bmp" are accepted.
    const QString ext = ExtensionOf(path).toLower();
    const bool jpeg = ext == ".jpg" || ext == ".jpeg";
    if (!jpeg && ext != ".bmp")
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KvError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const auto size = jpeg ? ReadJpegSize(file) : ReadBmpSize(file);
    // A header the reader rejects raises KvError naming the kind; width and height are written
    // only on success.
    if (!size)
        NotAPicture(jpeg ? "JPEG" : "bitmap", path);
    width = size->first;
    height = size->second;
    return true;
}

QString WindowsDirOf(const QProcessEnvironment& environment)
{
    return platform::UserFolderPathOf(platform::UserFolder::Data, environment) + "/kestrava-vurada";
}

QString GetWindowsDir()
{
    const QString dir = WindowsDirOf(QProcessEnvironment::systemEnvironment());
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir))
        return {};
    return dir;
}

}  // namespace ioLib
