#include "platform/picture/PictureFiles.h"

#include <QFileInfo>
#include <QImageReader>

namespace platform {

QImage ReadPictureFile(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == "jpg" || ext == "jpeg")
        return ReadJpeg(path);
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

}  // namespace platform
