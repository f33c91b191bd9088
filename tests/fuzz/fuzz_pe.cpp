// The string table reader of Windows program files: the first two bytes choose the string.
#include "platform/system/PeResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint16_t id = uint16_t(data[0] | (data[1] << 8));
    const QByteArray file = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    for (const uint16_t wanted : {uint16_t(1), id}) {
        const auto text = platform::LoadPeStringFromData(file, wanted, 256);
        if (text && text->size() > 255)
            __builtin_trap();
    }
    return 0;
}
