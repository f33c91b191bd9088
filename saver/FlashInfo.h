#pragma once
// Reads a Flash movie's frame size from its header, for showing it at its own size.
#include <QByteArray>
#include <QString>
#include <cstdint>

class TFlashInfo {
public:
    // The 17 bytes that follow the 8-byte file header: the frame rectangle. Movies compressed
    // after their first 8 bytes (zlib "CWS", LZMA "ZWS") are inflated first. Throws KvError
    // ("Cannot open file ..." or "Stream read error") when the file cannot be opened, when fewer
    // than 17 bytes follow, or when the rectangle gives a frame no movie can have.
    QByteArray ReadHeader(const QString& file);

    // Nbits: the bit count of each rectangle value (the first 5 bits).
    uint8_t GetNBits(const QByteArray& header);
    // Bit n of the header, counted from the most significant bit of its first byte.
    bool GetBit(const QByteArray& header, uint8_t n);
    bool IsBitSet(uint8_t value, uint8_t bit);
    uint32_t SetBit(uint32_t value, uint8_t bit);
    // The frame size in pixels: Xmax and Ymax in twips, divided by 20.
    int GetWidth(const QByteArray& header);
    int GetHeight(const QByteArray& header);

    static constexpr int HeaderSize = 17;
    // No movie is wider or higher than this many pixels.
    static constexpr int MaxFrameSide = 8192;

private:
    uint32_t ReadValue(const QByteArray& header, int firstBit);
};
