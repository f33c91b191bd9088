#include "platform/picture/PictureFiles.h"

#include <QFileInfo>
#include <QImageReader>

namespace platform {
namespace {

// A picture that is not a JPEG, by its extension (in lower case).
QImage ReadOtherPicture(const QString& path, const QString& ext)
{
    if (ext == "gif")
        return ReadGif(path);
    if (ext == "bmp")
        return ReadBmp(path);
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        throw PictureError(reader.errorString().toStdString());
    return image;
}

}  // namespace

QImage ReadPictureFile(const QString& path)
{
    return ReadPictureFile(path, nullptr, {});
}

QImage ReadPictureFile(const QString& path, QSize* fullSize, const ShrinkTarget& shrinkTo)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "jpg" || ext == "jpeg")
        return ReadJpeg(path, fullSize, shrinkTo);
    QImage image = ReadOtherPicture(path, ext);
    if (fullSize)
        *fullSize = image.size();
    return image;
}

}  // namespace platform
