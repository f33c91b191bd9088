// Flash movies: the header read the screen saver makes, the whole movie with its check, and the
// player's copy of it.
#include "FuzzInput.h"
#include "platform/flash/SwfFile.h"

#include <QBuffer>
#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto start = platform::ReadUncompressedSwf(buffer, 8 + 21);
    if (start && start->size() > 8 + 21)
        __builtin_trap();

    QString why;
    const auto movie = platform::ReadSwfMovie(kvfuzz::AsFile(data, size), &why);
    if (!movie) {
        if (why.isEmpty())
            __builtin_trap();
        return 0;
    }
    for (const bool stop : {false, true}) {
        const QByteArray copy = platform::SwfForPlayer(*movie, stop, !stop);
        const auto stated = [&copy] { return qFromLittleEndian<quint32>(copy.constData() + 4); };
        if (!copy.startsWith("FWS") || copy.size() < 8 || stated() != quint32(copy.size()))
            __builtin_trap();
    }
    return 0;
}
