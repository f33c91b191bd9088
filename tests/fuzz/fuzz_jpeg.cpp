// JPEG through ReadJpeg: the first byte chooses the size the caller shrinks to (0: none), which
// sends usual files through the parallel decoder and the rest through libjpeg at reduced scale.
#include "FuzzInput.h"
#include "platform/picture/PictureFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int target = data[0];
    const QString path = kvfuzz::AsFile(data + 1, size - 1);
    platform::ShrinkTarget shrinkTo;
    if (target)
        shrinkTo = [target](const QSize& full) { return full * (double(target) / 256); };
    try {
        QSize full;
        const QImage image = platform::ReadJpeg(path, &full, shrinkTo);
        if (image.isNull() || image.width() > full.width() || image.height() > full.height())
            __builtin_trap();  // a reader returns a picture or throws
    } catch (const platform::PictureError&) {
    }
    return 0;
}
