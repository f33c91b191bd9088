/*
 * Reads a Flash movie's frame rectangle and decodes its width and height. ReadHeader takes the
 * first 25 bytes, inflated through ReadUncompressedSwf or, when that yields nothing, as stored. It
 * keeps the 17 bytes after the 8-byte file header and rejects frames wider or higher than
 * MaxFrameSide. GetWidth and GetHeight decode the bit-packed values through ReadValue, which reads
 * them bit by bit with GetBit and builds them with SetBit.
 */
#include "saver/FlashInfo.h"

#include "platform/KvError.h"
#include "platform/flash/SwfFile.h"

#include <QFile>

QByteArray TFlashInfo::ReadHeader(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw KvError(QStringLiteral("Cannot open file \"%1\". %2").arg(file, f.errorString()));
    constexpr qint64 wanted = 8 + HeaderSize;
    QByteArray start = platform::ReadUncompressedSwf(f, wanted).value_or(QByteArray());
    // An empty result means there was nothing to inflate, so the file is read again from its
    // start.
    if (start.isEmpty() && f.seek(0))
        start = f.read(wanted);  // no Flash signature: the bytes as they stand
    if (start.size() < wanted)
        throw KvError(QStringLiteral("Stream read error"));
    const QByteArray header = start.mid(8, HeaderSize);
    if (GetWidth(header) > MaxFrameSide || GetHeight(header) > MaxFrameSide)
        throw KvError(QStringLiteral("Stream read error"));
    return header;
}

uint8_t TFlashInfo::GetNBits(const QByteArray& header)
{
    return header.isEmpty() ? 0 : static_cast<uint8_t>(static_cast<uint8_t>(header[0]) >> 3);
}

bool TFlashInfo::GetBit(const QByteArray& header, uint8_t n)
{
    const int byte = n / 8;
    // Bits past the end of the header read as 0.
    return byte < header.size() && IsBitSet(static_cast<uint8_t>(header[byte]), 7 - n % 8);
}

bool TFlashInfo::IsBitSet(uint8_t value, uint8_t bit)
{
    return bit < 8 && ((value >> bit) & 1) != 0;
}

uint32_t TFlashInfo::SetBit(uint32_t value, uint8_t bit)
{
    return bit < 32 ? value | (uint32_t(1) << bit) : value;
}

uint32_t TFlashInfo::ReadValue(const QByteArray& header, int firstBit)
{
    const uint8_t nb = GetNBits(header);
    uint32_t value = 0;
    // Bit i of the field, counted from its most significant end, becomes bit nb-1-i of the value.
    for (int i = 0; i < nb; ++i) {
        if (GetBit(header, static_cast<uint8_t>(firstBit + i)))
            value = SetBit(value, static_cast<uint8_t>(nb - 1 - i));
    }
    return value;
}

int TFlashInfo::GetWidth(const QByteArray& header)
{
    // After the 5-bit Nbits come Xmin, Xmax, Ymin and Ymax, each nb bits, so Xmax starts at bit
    // 5+nb; with nb 15 that is bit 20, and 11000 twips give 550 pixels.
    return static_cast<int>(ReadValue(header, 5 + GetNBits(header)) / 20);
}

int TFlashInfo::GetHeight(const QByteArray& header)
{
    return static_cast<int>(ReadValue(header, 5 + 3 * GetNBits(header)) / 20);
}
