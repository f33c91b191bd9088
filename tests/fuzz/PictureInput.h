#pragma once
// The input of a picture reader's harness: the first byte chooses the size the caller shrinks the
// picture to (0: none, n: n/256 of its full size), the rest is the file.
#include "FuzzInput.h"
#include "platform/picture/PictureFiles.h"
#include "platform/picture/PictureRows.h"

namespace kvfuzz {

using PictureReader = QImage (*)(const QString&, QSize*, const platform::ShrinkTarget&);

// A reader returns a picture of the BMP byte order, no larger than the full picture and no smaller
// than the shrinking needs, or throws PictureError.
inline int ReadPicture(const uint8_t* data, size_t size, PictureReader read)
{
    if (size < 1)
        return 0;
    const int share = data[0];
    const QString path = AsFile(data + 1, size - 1);
    platform::ShrinkTarget shrinkTo;
    QSize target;
    if (share)
        shrinkTo = [share, &target](const QSize& full) { return target = full * (double(share) / 256); };
    try {
        QSize full;
        const QImage image = read(path, &full, shrinkTo);
        const QSize least = share ? platform::ReducedReadNeed(target).boundedTo(full) : full;
        if (image.isNull() || image.format() != QImage::Format_BGR888 || image.width() > full.width() ||
            image.height() > full.height() || image.width() < least.width() || image.height() < least.height())
            __builtin_trap();
    } catch (const platform::PictureError&) {
    }
    return 0;
}

}  // namespace kvfuzz
