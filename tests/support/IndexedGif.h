#pragma once
// Writes GIF fixtures through giflib: one frame of palette indices on a logical screen whose
// background is colour 0, its rows stored in the interlaced order when asked.
#include <QFile>
#include <QRect>
#include <QRgb>
#include <QString>
#include <functional>
#include <vector>

#include <gif_lib.h>

namespace kvtest {

// The frame's pixel at (x, y), counted from the frame's corner.
using IndexAt = std::function<uint8_t(int x, int y)>;

inline bool WriteIndexedGif(const QString& path, const QSize& screen, const QRect& frame, bool interlaced,
                            const std::vector<QRgb>& palette, const IndexAt& index)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return false;
    std::vector<GifColorType> colours;
    for (QRgb c : palette) colours.push_back({uchar(qRed(c)), uchar(qGreen(c)), uchar(qBlue(c))});
    colours.resize(256);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = EGifPutScreenDesc(gif, screen.width(), screen.height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, frame.x(), frame.y(), frame.width(), frame.height(), interlaced, nullptr) == GIF_OK;
    std::vector<int> order;
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        for (int y = interlaced ? start[pass] : 0; y < frame.height(); y += interlaced ? step[pass] : 1)
            order.push_back(y);
    std::vector<GifPixelType> line(size_t(frame.width()));
    for (size_t i = 0; ok && i < order.size(); ++i) {
        for (int x = 0; x < frame.width(); ++x) line[size_t(x)] = index(x, order[i]);
        ok = EGifPutLine(gif, line.data(), frame.width()) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

}  // namespace kvtest
