#pragma once
// Where the BMP and GIF readers put the rows they decode: straight into the picture, or, for a
// caller that shrinks the picture anyway, into a picture reduced by a whole factor while the rows
// come in, so that the full-size picture is never held.
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

namespace platform {

// The size a reduced read must at least keep for a caller that shrinks the picture to target: a
// quarter more pixels in each direction, so that the caller's shrinking still averages several
// read pixels into one, which keeps the result close to shrinking the full picture.
QSize ReducedReadNeed(const QSize& target);

// The largest whole factor that reduces a picture of the full size to no less than
// ReducedReadNeed(target) in each direction (sides rounded up); 1 when it cannot be reduced.
int ReductionFactor(const QSize& full, const QSize& target);

// Takes each row of a picture of the full size once, in any order, as 24-bit BGR pixels: a reader
// writes row y into Row(y) and then calls Done(y). With a factor above 1, each factor × factor
// block of the picture becomes one pixel, the average of the block (blocks at the right and bottom
// edges may be smaller).
class PictureRows {
public:
    // Throws PictureTooLarge when the picture it makes, with the rows it needs to reduce, would take
    // more than PictureMemoryLimit(), or when a reduced picture's full size would take more than 16
    // times that; PictureError when it cannot be allocated.
    PictureRows(const QString& path, const QSize& full, int factor);

    uchar* Row(int y) { return factor_ == 1 ? image_.scanLine(y) : line_.data(); }
    void Done(int y);
    // The picture, once every row is done.
    QImage Take();

private:
    void Flush();

    static constexpr int kMaxOpenRows = 1 << 24;

    QSize full_;
    int factor_;
    QImage image_;
    std::vector<uchar> line_;           // the full row being written
    std::vector<uint32_t> columnSums_;  // the open rows summed in each column, blue, green, red
    std::vector<int> mergedRows_;       // rows already averaged into each reduced row
    int openBand_ = -1;
    int openRows_ = 0;
};

}  // namespace platform
