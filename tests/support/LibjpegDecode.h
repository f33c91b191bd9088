#pragma once
// libjpeg's own decoding of a JPEG held in memory, at eighths / 8 of its size, as BGR pixels:
// the reference the parallel decoder is held against, in its tests and in its benchmark; and
// the decompressor it uses, for tests that read a file's coefficients.
#include <QByteArray>
#include <QImage>
#include <cstdio>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace kvtest {

// libjpeg's decompressor over a JPEG held in memory, its header read.
struct LibjpegReader {
    explicit LibjpegReader(const QByteArray& bytes)
    {
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
        jpeg_read_header(&d, TRUE);
    }
    ~LibjpegReader() { jpeg_destroy_decompress(&d); }
    LibjpegReader(const LibjpegReader&) = delete;
    LibjpegReader& operator=(const LibjpegReader&) = delete;

    jpeg_decompress_struct d;
    jpeg_error_mgr err;
};

inline QImage DecodeWithLibjpeg(const QByteArray& bytes, int eighths)
{
    LibjpegReader reader(bytes);
    jpeg_decompress_struct& d = reader.d;
    d.scale_num = unsigned(eighths);
    d.scale_denom = 8;
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    QImage image(int(d.output_width), int(d.output_height), QImage::Format_BGR888);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = image.scanLine(int(d.output_scanline));
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    return image;
}

}  // namespace kvtest
