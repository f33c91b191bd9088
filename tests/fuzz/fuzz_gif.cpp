// ReadGif on any bytes: a picture or a PictureError, never a crash.
#include "FuzzInput.h"
#include "platform/picture/PictureFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const QImage image = platform::ReadGif(kvfuzz::AsFile(data, size));
        if (image.isNull() || image.format() != QImage::Format_BGR888)
            __builtin_trap();
    } catch (const platform::PictureError&) {
    }
    return 0;
}
