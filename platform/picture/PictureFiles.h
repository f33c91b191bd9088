#pragma once
// Readers of the picture files a wallpaper can come from, and the writer of the wallpaper
// bitmap. Every reader gives a 24-bit image (QImage::Format_BGR888, the byte order of a
// Windows bitmap) and throws PictureError for a file it cannot read: a missing or truncated
// file, a file of another format, a corrupt one, or one too large to decode: PictureTooLarge
// when the decoded picture would need more than PictureMemoryLimit(), or a BMP or GIF read
// reduced has a full size of more than 16 times that (its every pixel is still gone through).
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>

class QIODevice;

namespace platform {

class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture that is valid but whose decoded pixels would not fit the memory available.
class PictureTooLarge : public PictureError {
public:
    using PictureError::PictureError;
};

// Bytes a decoded picture may take: a quarter of the memory the system has available now, and never
// less than 128 MiB. KESTRAVA_PICTURE_MEMORY_MB sets it instead (tests and fuzzing use it).
int64_t PictureMemoryLimit();

// Tells a reader the size the caller will shrink a picture of the given full size to. The reader
// may then decode at a reduced scale that keeps at least a quarter more pixels than that size in
// each direction: JPEG at a scale in eighths, BMP and GIF by averaging blocks of a whole size
// while the rows are read, so that the full-size picture is never held.
using ShrinkTarget = std::function<QSize(const QSize& fullSize)>;

// Windows bitmap: core (OS/2 1.x) and info headers up to V5; 1, 4, 8, 16, 24 and 32 bits per
// pixel; uncompressed, RLE4, RLE8 and bit fields; bottom-up and top-down.
// fullSize receives the picture's size; the image may be smaller when shrinkTo allowed it (see
// ShrinkTarget).
QImage ReadBmp(const QString& path, QSize* fullSize = nullptr, const ShrinkTarget& shrinkTo = {});

// Writes the image as an uncompressed 24-bit Windows bitmap; false when the device fails.
bool WriteBmp(const QImage& image, QIODevice& device);

// JPEG through libjpeg: greyscale, YCbCr, RGB, CMYK and YCCK pictures. fullSize receives the
// picture's size at full scale; the image may be smaller when shrinkTo allowed it.
QImage ReadJpeg(const QString& path, QSize* fullSize = nullptr, const ShrinkTarget& shrinkTo = {});

// The first frame of a GIF through giflib, drawn on the picture's logical screen over its
// background colour. fullSize and shrinkTo as for ReadBmp.
QImage ReadGif(const QString& path, QSize* fullSize = nullptr, const ShrinkTarget& shrinkTo = {});

// Any picture file, chosen by its extension: JPEG, GIF and BMP through the readers above,
// other formats through Qt's readers. Throws PictureError when the file cannot be read.
QImage ReadPictureFile(const QString& path);
// The same, with the picture's full size in fullSize; a JPEG, BMP or GIF may come at a reduced
// scale when shrinkTo allows it.
QImage ReadPictureFile(const QString& path, QSize* fullSize, const ShrinkTarget& shrinkTo);

}  // namespace platform
