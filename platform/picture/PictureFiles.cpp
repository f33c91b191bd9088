/*
 * Picks a reader by the file's extension, lowercased, and works out the byte budget the readers
 * hold decoded pictures to. JPEG, GIF and BMP go to their own readers with fullSize and shrinkTo
 * passed on. Any other extension is read at full size by Qt's QImageReader, and its error text is
 * thrown as PictureError.
 */
#include "platform/picture/PictureFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

#include <unistd.h>

namespace platform {
namespace {

// A picture that is not a JPEG, GIF or BMP.
QImage ReadOtherPicture(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        throw PictureError(reader.errorString().toStdString());
    return image;
}

}  // namespace

int64_t PictureMemoryLimit()
{
    constexpr int64_t MiB = 1024 * 1024;
    bool ok = false;
    const int64_t set = qEnvironmentVariableIntValue("KESTRAVA_PICTURE_MEMORY_MB", &ok);
    if (ok && set > 0)
        return set * MiB;
    int64_t available = 0;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (QByteArray line = meminfo.readLine(); !line.isEmpty(); line = meminfo.readLine()) {
            if (line.startsWith("MemAvailable:")) {
                // MemAvailable is given in kB: "MemAvailable:   8000000 kB" gives 8000000 × 1024
                // bytes. mid(13) skips the 13-character key.
                available = line.mid(13).trimmed().split(' ').first().toLongLong() * 1024;
                break;
            }
        }
    }
    // With no usable /proc/meminfo, the free physical pages times the page size stand in.
    if (available <= 0)
        available = int64_t(sysconf(_SC_AVPHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    // For example, 400 MiB available gives 100 MiB, which is then raised to the 128 MiB floor.
    return std::max<int64_t>(128 * MiB, available / 4);
}

QImage ReadPictureFile(const QString& path)
{
    return ReadPictureFile(path, nullptr, {});
}

QImage ReadPictureFile(const QString& path, QSize* fullSize, const ShrinkTarget& shrinkTo)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "jpg" || ext == "jpeg")
        return ReadJpeg(path, fullSize, shrinkTo);
    if (ext == "gif")
        return ReadGif(path, fullSize, shrinkTo);
    if (ext == "bmp")
        return ReadBmp(path, fullSize, shrinkTo);
    QImage image = ReadOtherPicture(path);
    if (fullSize)
        *fullSize = image.size();
    return image;
}

}  // namespace platform
