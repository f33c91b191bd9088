// ReadGif on any bytes, read whole or for a caller that shrinks it (see PictureInput.h): a picture
// or a PictureError, never a crash.
#include "PictureInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return kvfuzz::ReadPicture(data, size, platform::ReadGif);
}
