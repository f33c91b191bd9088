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
    const int64_t working = factor == 1 ? 0 : int64_t(full.width()) * 3 + w * 3 * int64_t(sizeof(uint64_t));
    if (w * h * 3 + working > PictureMemoryLimit())
        throw PictureTooLarge(QString(path + ": picture too large").toStdString());
    image_ = QImage(int(w), int(h), QImage::Format_BGR888);
    if (image_.isNull())
        throw PictureError(QString(path + ": out of memory").toStdString());
    if (factor == 1)
        return;
    image_.fill(0);
    line_.resize(size_t(full.width()) * 3);
    sums_.resize(size_t(w) * 3);
    mergedRows_.resize(size_t(h));
}

void PictureRows::Done(int y)
{
    if (factor_ == 1)
        return;
    const int band = y / factor_;
    if (band != openBand_)
        Flush();
    openBand_ = band;
    ++openRows_;
    const int w = full_.width();
    const uchar* src = line_.data();
    uint64_t* sum = sums_.data();
    for (int x0 = 0; x0 < w; x0 += factor_, sum += 3) {
        const int x1 = std::min(w, x0 + factor_);
        uint64_t b = 0, g = 0, r = 0;
        for (int x = x0; x < x1; ++x, src += 3) {
            b += src[0];
            g += src[1];
            r += src[2];
        }
        sum[0] += b;
        sum[1] += g;
        sum[2] += r;
    }
}

// Averages the open band into its reduced row. Rows that come in order fill a band at once; the
// rows of an interlaced picture come in passes, and each pass is weighed into what the earlier
// ones left.
void PictureRows::Flush()
{
    if (openRows_ == 0)
        return;
    uchar* dst = image_.scanLine(openBand_);
    int& merged = mergedRows_[size_t(openBand_)];
    const int w = full_.width();
    uint64_t* sum = sums_.data();
    for (int x0 = 0; x0 < w; x0 += factor_, sum += 3, dst += 3) {
        const uint64_t columns = uint64_t(std::min(w, x0 + factor_) - x0);
        const uint64_t before = columns * uint64_t(merged);
        const uint64_t total = before + columns * uint64_t(openRows_);
        for (int c = 0; c < 3; ++c) {
            dst[c] = uchar((2 * (dst[c] * before + sum[c]) + total) / (2 * total));
            sum[c] = 0;
        }
    }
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
