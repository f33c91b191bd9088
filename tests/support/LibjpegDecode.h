#pragma once
// libjpeg's own decoding of a JPEG held in memory, at eighths / 8 of its size, as BGR pixels:
// the reference the parallel decoder is held against, in its tests and in its benchmark.
#include <QByteArray>
#include <QImage>
#include <cstdio>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace kvtest {

inline QImage DecodeWithLibjpeg(const QByteArray& bytes, int eighths)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&d, TRUE);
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
    jpeg_destroy_decompress(&d);
    return image;
}

}  // namespace kvtest
