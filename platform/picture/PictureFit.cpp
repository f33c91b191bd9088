/*
 * Scales a picture's size by one factor so that it just fits a frame.
 */
#include "platform/picture/PictureFit.h"

#include <algorithm>
#include <cmath>

namespace platform {

QSize FittedSize(QSize picture, QSize frame, int least)
{
    if (frame.isEmpty())
        return QSize(0, 0);
    if (picture.isEmpty())
        return frame;
    // The smaller ratio wins. For 400×100 into 200×200, s = min(0.5, 2) = 0.5, which gives 200×50.
    const double s = std::min(double(frame.width()) / picture.width(), double(frame.height()) / picture.height());
    const auto side = [s, least](int length) { return std::max(least, int(std::nearbyint(length * s))); };
    return QSize(side(picture.width()), side(picture.height()));
}

}  // namespace platform
