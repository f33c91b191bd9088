#pragma once
// Peak signal-to-noise ratio of two 24-bit pictures (QImage::Format_BGR888 or RGB888) in dB:
// 99 for equal pictures, 0 for pictures of different sizes.
#include <QImage>
#include <cmath>

namespace kvtest {

inline double Psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int i = 0; i < 3 * a.width(); ++i) sum += double(p[i] - q[i]) * double(p[i] - q[i]);
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace kvtest
