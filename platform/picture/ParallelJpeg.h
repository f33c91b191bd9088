#pragma once
// A decoder for the usual kinds of JPEG file (Huffman coded, 8-bit YCbCr or greyscale, baseline
// or progressive) when the picture is wanted at a reduced scale, which shares the work among the
// processors.
// Baseline: Huffman-coded data can only be read from its start, so the pieces of it are first
// decoded from guessed starting points: the code resynchronises within a few blocks, and where a
// piece's decoding meets the next one's at the start of the same MCU, the next piece's true
// starting state is known. Every piece is then decoded for real, all at once.
// Progressive: each scan is decoded on a thread of its own, a few rows of blocks behind the
// scans it refines, and the picture is made from the coefficients as the last scans pass each
// row. Only the coefficients the reduced scale needs are kept, with a bit a coefficient for
// whether the others are zero, which is all that refining them needs.
// Anything unusual about a file (another coding process, an odd sampling, damaged data, data
// that runs to the end of the file) makes it give up; the caller then reads the file with
// libjpeg, which also reports the errors.
#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class ParallelJpeg {
public:
    // Room the decoder needs beyond the file's bytes: a vector with this much capacity to spare
    // is used without being copied.
    static constexpr size_t kSpareBytes = 4096;

    // Takes the whole file.
    explicit ParallelJpeg(std::vector<uint8_t> file);
    ~ParallelJpeg();
    ParallelJpeg(const ParallelJpeg&) = delete;
    ParallelJpeg& operator=(const ParallelJpeg&) = delete;

    // Reads the markers up to the scan; false when the file is not one this decoder takes.
    bool ReadHeaders();
    // The picture's full size (after ReadHeaders).
    QSize Size() const;
    // The picture at eighths / 8 of its size (1 to 7), each side rounded up as libjpeg rounds it,
    // as a QImage::Format_BGR888 image; a null image when the data cannot be decoded here. Call
    // once. pieces (baseline files): how many parts the coded data is cut into (the threads, one a
    // processor, take them in turn); 0 chooses by the amount of data and the processors.
    QImage Decode(int eighths, int pieces = 0);
    // The memory a decode at eighths / 8 needs beyond the file and the picture (after
    // ReadHeaders).
    int64_t WorkBytes(int eighths) const;

    struct Impl;  // the decoder's state, shared by the parts of its code

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
