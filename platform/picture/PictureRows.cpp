#include "platform/picture/PictureRows.h"

#include "platform/picture/PictureFiles.h"

#include <algorithm>
#include <climits>

namespace platform {
namespace {

// The largest factor that leaves at least need of side, rounded up: side / factor > need - 1.
int64_t FactorFor(int64_t side, int64_t need)
{
    return std::max<int64_t>(1, need <= 1 ? side : (side - 1) / (need - 1));
}

constexpr int64_t kFullSizeShare = 16;

int64_t Reduced(int64_t side, int factor)
{
    return (side + factor - 1) / factor;
}

}  // namespace

QSize ReducedReadNeed(const QSize& target)
{
    auto side = [](int v) { return int(std::min<int64_t>(INT_MAX, (int64_t(v) * 5 + 3) / 4)); };
    return QSize(side(target.width()), side(target.height()));
}

int ReductionFactor(const QSize& full, const QSize& target)
{
    const QSize need = ReducedReadNeed(target).expandedTo(QSize(1, 1));
    if (full.width() <= need.width() || full.height() <= need.height())
        return 1;
    return int(std::min(FactorFor(full.width(), need.width()), FactorFor(full.height(), need.height())));
}

PictureRows::PictureRows(const QString& path, const QSize& full, int factor) : full_(full), factor_(factor)
{
    const int64_t w = Reduced(full.width(), factor);
    const int64_t h = Reduced(full.height(), factor);
    const int64_t working = factor == 1 ? 0 : int64_t(full.width()) * 3 * int64_t(1 + sizeof(uint32_t));
    // A reduced read still goes through every pixel of the full picture, even where a few bytes of
    // the file stand for many rows: it takes pictures up to kFullSizeShare times the memory limit.
    const int64_t limit = PictureMemoryLimit();
    const int64_t fullBytes = int64_t(full.width()) * full.height() * 3;
    if (w * h * 3 + working > limit || (factor > 1 && fullBytes / kFullSizeShare > limit))
        throw PictureTooLarge(QString(path + ": picture too large").toStdString());
    image_ = QImage(int(w), int(h), QImage::Format_BGR888);
    if (image_.isNull())
        throw PictureError(QString(path + ": out of memory").toStdString());
    if (factor == 1)
        return;
    image_.fill(0);
    line_.resize(size_t(full.width()) * 3);
    columnSums_.resize(line_.size());
    mergedRows_.resize(size_t(h));
}

void PictureRows::Done(int y)
{
    if (factor_ == 1)
        return;
    const int band = y / factor_;
    // Column sums hold up to 2^24 rows of 255 each.
    if (band != openBand_ || openRows_ == kMaxOpenRows)
        Flush();
    openBand_ = band;
    ++openRows_;
    const size_t n = line_.size();
    const uchar* src = line_.data();
    uint32_t* sum = columnSums_.data();
    for (size_t i = 0; i < n; ++i) sum[i] += src[i];
}

// Averages the open rows into their reduced row. Rows that come in order fill a band at once; the
// rows of an interlaced picture come in passes, and each pass is weighed into what the earlier
// ones left.
void PictureRows::Flush()
{
    if (openRows_ == 0)
        return;
    uchar* dst = image_.scanLine(openBand_);
    int& merged = mergedRows_[size_t(openBand_)];
    const int w = full_.width();
    const uint32_t* column = columnSums_.data();
    for (int x0 = 0; x0 < w; x0 += factor_, dst += 3) {
        const int x1 = std::min(w, x0 + factor_);
        uint64_t sum[3] = {};
        for (int x = x0; x < x1; ++x, column += 3) {
            sum[0] += column[0];
            sum[1] += column[1];
            sum[2] += column[2];
        }
        const uint64_t before = uint64_t(x1 - x0) * uint64_t(merged);
        const uint64_t total = before + uint64_t(x1 - x0) * uint64_t(openRows_);
        for (int c = 0; c < 3; ++c) dst[c] = uchar((2 * (dst[c] * before + sum[c]) + total) / (2 * total));
    }
    std::fill(columnSums_.begin(), columnSums_.end(), 0);
    merged += openRows_;
    openRows_ = 0;
}

QImage PictureRows::Take()
{
    if (factor_ != 1)
        Flush();
    return std::move(image_);
}

}  // namespace platform
