// JPEG pictures through libjpeg(-turbo), with scaled decoding when the caller shrinks anyway.
#include "platform/picture/PictureFiles.h"

#include "platform/picture/ParallelJpeg.h"
#include "platform/picture/PictureRows.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace platform {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are ignored, except running out of data: a truncated file is an error.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        OnError(cinfo);
}

// The smallest reduced scale (in eighths) whose output is at least a quarter larger than the
// target size, so that the caller's shrinking still averages several pixels into one: that keeps
// the result close to shrinking the full decode. Sides are rounded up, as libjpeg rounds them.
int ReducedScale(const QSize& full, const QSize& target)
{
    const QSize need = ReducedReadNeed(target);
    const int64_t needW = need.width();
    const int64_t needH = need.height();
    for (int eighths = 1; eighths < 8; ++eighths)
        if ((int64_t(full.width()) * eighths + 7) / 8 >= needW && (int64_t(full.height()) * eighths + 7) / 8 >= needH)
            return eighths;
    return 8;
}

void CmykToBgr(const JSAMPLE* cmyk, uchar* bgr, unsigned width, bool inverted)
{
    for (unsigned x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        bgr[0] = uchar(y * k / 255);
        bgr[1] = uchar(m * k / 255);
        bgr[2] = uchar(c * k / 255);
    }
}

// Reads the file through a large buffer: libjpeg-turbo's fast Huffman decoder only runs while
// the buffer holds a few kilobytes more than the next MCU needs, so the usual 4 KiB buffer of the
// stdio source leaves it on the slow path much of the time.
struct FileSource {
    jpeg_source_mgr pub;
    FILE* file;
    std::vector<JOCTET>* buffer;
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    JOCTET* data = src->buffer->data();
    size_t n = std::fread(data, 1, src->buffer->size(), src->file);
    if (n == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        data[0] = 0xFF;  // a fake end of image, as libjpeg's own sources insert
        data[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = data;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<FileSource*>(cinfo->src);
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= size_t(count);
    }
}

// State that lives outside the frame that may be jumped back into.
struct Decode {
    FILE* file = nullptr;
    std::vector<JOCTET> input = std::vector<JOCTET>(1 << 20);
    FileSource source{};
    QImage image;
    QSize fullSize;
    std::vector<JSAMPLE> cmykRow;
    std::string error;
    bool tooLarge = false;
    int64_t limitBytes = 0;
};

// Returns false with d.error set when libjpeg failed. No object with a destructor is created
// in this frame after setjmp.
bool DecodeFile(Decode& d, const ShrinkTarget& shrinkTo)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    if (setjmp(err.jump)) {
        d.error = err.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    if (d.limitBytes > 0)
        cinfo.mem->max_memory_to_use = long(4 * d.limitBytes);
    d.source.pub.init_source = InitSource;
    d.source.pub.fill_input_buffer = FillInputBuffer;
    d.source.pub.skip_input_data = SkipInputData;
    d.source.pub.resync_to_restart = jpeg_resync_to_restart;
    d.source.pub.term_source = TermSource;
    d.source.file = d.file;
    d.source.buffer = &d.input;
    cinfo.src = &d.source.pub;
    jpeg_read_header(&cinfo, TRUE);

    d.fullSize = QSize(int(cinfo.image_width), int(cinfo.image_height));
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    if (shrinkTo) {
        cinfo.scale_num = unsigned(ReducedScale(d.fullSize, shrinkTo(d.fullSize)));
        cinfo.scale_denom = 8;
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (d.limitBytes > 0 && int64_t(cinfo.output_width) * cinfo.output_height * 3 > d.limitBytes) {
        jpeg_destroy_decompress(&cinfo);
        d.error = "picture too large";
        d.tooLarge = true;
        return false;
    }
    d.image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_BGR888);
    if (d.image.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        d.error = "out of memory";
        return false;
    }
    if (cmyk)
        d.cmykRow.resize(size_t(cinfo.output_width) * 4);

    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        uchar* line = d.image.scanLine(int(cinfo.output_scanline));
        JSAMPROW row = cmyk ? d.cmykRow.data() : line;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        if (cmyk)
            CmykToBgr(d.cmykRow.data(), line, cinfo.output_width, cinfo.saw_Adobe_marker);
    }
    // The trailer after the last row is not needed.
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// A picture to be shrunk, decoded at a reduced scale on all processors when it is of the usual
// kind; a null image when libjpeg has to read it.
QImage ReadReducedInParallel(const QString& path, QSize* fullSize, const ShrinkTarget& shrinkTo)
{
    QFile file(path);
    const int64_t limit = PictureMemoryLimit();
    if (!file.open(QIODevice::ReadOnly) || (limit > 0 && file.size() > limit))
        return QImage();
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(file.size()) + ParallelJpeg::kSpareBytes);
    bytes.resize(size_t(file.size()));
    if (file.read(reinterpret_cast<char*>(bytes.data()), file.size()) != file.size())
        return QImage();
    file.close();
    ParallelJpeg jpeg(std::move(bytes));
    if (!jpeg.ReadHeaders())
        return QImage();
    const QSize full = jpeg.Size();
    const int eighths = ReducedScale(full, shrinkTo(full));
    const int64_t outputBytes =
        (int64_t(full.width()) * eighths + 7) / 8 * ((int64_t(full.height()) * eighths + 7) / 8) * 3;
    if (eighths == 8 || (limit > 0 && outputBytes + jpeg.WorkBytes(eighths) > limit))
        return QImage();
    QImage image = jpeg.Decode(eighths);
    if (!image.isNull() && fullSize)
        *fullSize = full;
    return image;
}

}  // namespace

QImage ReadJpeg(const QString& path, QSize* fullSize, const ShrinkTarget& shrinkTo)
{
    if (shrinkTo) {
        QImage image = ReadReducedInParallel(path, fullSize, shrinkTo);
        if (!image.isNull())
            return image;
    }
    Decode d;
    d.limitBytes = PictureMemoryLimit();
    d.file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!d.file)
        throw PictureError((path + ": cannot open").toStdString());
    const bool ok = DecodeFile(d, shrinkTo);
    std::fclose(d.file);
    if (!ok && d.tooLarge)
        throw PictureTooLarge((path + ": ").toStdString() + d.error);
    if (!ok)
        throw PictureError((path + ": ").toStdString() + d.error);
    if (fullSize)
        *fullSize = d.fullSize;
    return std::move(d.image);
}

}  // namespace platform
