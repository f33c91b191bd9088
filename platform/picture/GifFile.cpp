// The first frame of a GIF picture through giflib.
#include "platform/picture/PictureFiles.h"

#include "platform/picture/PictureRows.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace platform {
namespace {

// Each failure throws a PictureError whose text starts with the path.
[[noreturn]] void Fail(const QString& path, const QString& why)
{
    throw PictureError(QString(path + ": " + why).toStdString());
}

// Closes the decoder and frees its state when a GifHandle goes away, including when Fail throws;
// the close error is ignored.
struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

QString ErrorText(int code)
{
    // GifErrorString returns null for codes it does not know, so those fall back to a numbered
    // message.
    const char* s = GifErrorString(code);
    return s ? QString::fromLatin1(s) : QStringLiteral("GIF error %1").arg(code);
}

// The transparent colour index that a graphics control block before the frame names, or -1.
int ReadExtension(GifFileType* gif, const QString& path, int transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        Fail(path, ErrorText(gif->Error));
    // block[0] is the length of the first sub-block; a graphics control block needs 4 data bytes,
    // which follow it.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
            transparent = gcb.TransparentColor;
    }
    // The remaining sub-blocks are read until giflib returns null, so the next record type is read
    // from a record boundary.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            Fail(path, ErrorText(gif->Error));
    }
    // An extension that is not a graphics control block leaves the index named by an earlier one.
    return transparent;
}

// The rows of a frame in the order they are stored.
std::vector<int> StoredRowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    // Interlaced passes: a frame of height 10 is stored as rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    const int start[] = {0, 4, 2, 1};
    const int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

QImage DrawFirstFrame(GifFileType* gif, const QString& path, int transparent, QSize* fullSize,
                      const ShrinkTarget& shrinkTo)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        Fail(path, ErrorText(gif->Error));
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || desc.Width <= 0 || desc.Height <= 0)
        Fail(path, "frame without colours or size");

    // A zero logical screen size falls back to the frame's right and bottom edges.
    const int canvasW = gif->SWidth > 0 ? gif->SWidth : desc.Left + desc.Width;
    const int canvasH = gif->SHeight > 0 ? gif->SHeight : desc.Top + desc.Height;
    const QSize full(canvasW, canvasH);
    PictureRows rows(path, full, shrinkTo ? ReductionFactor(full, shrinkTo(full)) : 1);

    GifColorType fill{0, 0, 0};
    // A background index outside the global map, or no global map at all, leaves black.
    if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount)
        fill = gif->SColorMap->Colors[gif->SBackGroundColor];
    // Paints a whole canvas row with the background, blue byte first, and returns its start again,
    // since dst has moved; uncovered columns and transparent pixels keep this colour.
    auto startRow = [&](int cy) {
        uchar* dst = rows.Row(cy);
        for (int x = 0; x < canvasW; ++x, dst += 3) {
            dst[0] = fill.Blue;
            dst[1] = fill.Green;
            dst[2] = fill.Red;
        }
        return rows.Row(cy);
    };
    // The rows the frame leaves out show the background.
    const int top = std::clamp(desc.Top, 0, canvasH);
    const int bottom = std::clamp(desc.Top + desc.Height, top, canvasH);
    auto background = [&](int from, int to) {
        for (int cy = from; cy < to; ++cy) {
            startRow(cy);
            rows.Done(cy);
        }
    };
    // Rows above and below the frame are finished at once; rows inside it are finished as their
    // stored line arrives.
    background(0, top);
    background(bottom, canvasH);

    std::vector<GifPixelType> line(size_t(desc.Width));
    for (int y : StoredRowOrder(desc.Height, desc.Interlace)) {
        // Every stored line is read, even one that falls outside the canvas, to keep the decoder
        // in step.
        if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
            Fail(path, ErrorText(gif->Error));
        const int cy = desc.Top + y;
        if (cy < 0 || cy >= canvasH)
            continue;
        uchar* dst = startRow(cy);
        for (int x = 0; x < desc.Width; ++x) {
            const int cx = desc.Left + x;
            const int index = line[size_t(x)];
            // Pixels past the canvas's right edge are dropped.
            if (cx >= canvasW || index == transparent)
                continue;
            // Indices past the map's colour count draw black.
            const GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
            dst[3 * cx] = c.Blue;
            dst[3 * cx + 1] = c.Green;
            dst[3 * cx + 2] = c.Red;
        }
        rows.Done(cy);
    }
    if (fullSize)
        *fullSize = full;
    return rows.Take();
}

}  // namespace

QImage ReadGif(const QString& path, QSize* fullSize, const ShrinkTarget& shrinkTo)
{
    int error = 0;
    GifHandle gif(DGifOpenFileName(QFile::encodeName(path).constData(), &error));
    if (!gif)
        Fail(path, ErrorText(error));
    int transparent = -1;
    // Reads records up to the first image; extensions before it may set the transparent index, and
    // any other record, such as the end marker, means there is no frame.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            Fail(path, ErrorText(gif->Error));
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DrawFirstFrame(gif.get(), path, transparent, fullSize, shrinkTo);
        if (type == EXTENSION_RECORD_TYPE)
            transparent = ReadExtension(gif.get(), path, transparent);
        else
            Fail(path, "no frame");
    }
}

}  // namespace platform
