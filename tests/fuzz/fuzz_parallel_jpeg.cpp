// The parallel baseline JPEG decoder on its own: the first byte chooses the scale (1..7 eighths)
// and how many pieces the coded data is cut into.
#include "platform/picture/ParallelJpeg.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int eighths = 1 + data[0] % 7;
    const int pieces = 1 + (data[0] >> 3) % 12;
    std::vector<uint8_t> file;
    file.reserve(size - 1 + platform::ParallelJpeg::kSpareBytes);
    file.assign(data + 1, data + size);
    platform::ParallelJpeg jpeg(std::move(file));
    if (!jpeg.ReadHeaders())
        return 0;
    const QSize full = jpeg.Size();
    // Pictures too large for the readers never reach the decoder.
    if (qint64(full.width()) * full.height() > 16 * 1024 * 1024)
        return 0;
    const QImage image = jpeg.Decode(eighths, pieces);
    if (!image.isNull() &&
        (image.width() != (full.width() * eighths + 7) / 8 || image.height() != (full.height() * eighths + 7) / 8))
        __builtin_trap();
    return 0;
}
