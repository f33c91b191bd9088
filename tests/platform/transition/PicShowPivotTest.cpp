// The pivot styles against a plain per-pixel model of what they draw: the new picture turned
// about a corner, sampled at fixed-point source positions in 2x2 blocks while it turns.
#include "platform/transition/PicShowEffects.h"

#include <gtest/gtest.h>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace picshow;

namespace {

constexpr double Pi = 3.14159265358979323846;

// A picture in which neighbouring pixels differ, so that a pixel taken from the wrong place
// shows.
QImage Patterned(QSize size, uint32_t seed)
{
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            uint32_t h = uint32_t(x) * 2654435761u ^ (uint32_t(y) + seed) * 2246822519u;
            h ^= h >> 15;
            row[x] = 0xFF000000u | (h & 0xFFFFFFu);
        }
    }
    return img;
}

// The frame of a pivot style (119 top left, 120 bottom left, 121 top right, 122 bottom right)
// at progress t, one pixel at a time.
QImage ModelFrame(int style, double t, const QImage& from, const QImage& to)
{
    const int w = from.width(), h = from.height();
    const int corner = style - 119;
    const bool right = corner >= 2, bottom = corner % 2 == 1;
    const double phi = ((right != bottom) ? 1.0 : -1.0) * (1.0 - t) * Pi / 2;
    const double cx = right ? w : 0.0, cy = bottom ? h : 0.0;
    const double c = std::cos(phi), s = std::sin(phi);
    constexpr double One = 65536.0;
    const int32_t su = int32_t(std::lround(c * One)), sv = int32_t(std::lround(-s * One));
    const int32_t umax = (w << 16) - 1, vmax = (h << 16) - 1;

    // The x where 0 <= start + step * x < limit, narrowed into [lo, hi).
    auto narrow = [](double start, double step, int limit, double& lo, double& hi) {
        if (std::abs(step) < 1e-12) {
            if (start < 0 || start >= limit)
                hi = lo;
            return;
        }
        double a = -start / step, b = (limit - start) / step;
        if (a > b)
            std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
        if (hi < lo)
            hi = lo;
    };

    QImage out(from.size(), QImage::Format_RGB32);
    int prevFirst = 0, prevEnd = 0;
    for (int y = 0; y < h; ++y) {
        // The row's source positions, and the pixels [first, end) whose positions lie in the
        // picture.
        const double py = y + 0.5 - cy;
        const double u0 = c * (0.5 - cx) + s * py + cx, v0 = -s * (0.5 - cx) + c * py + cy;
        double lo = 0, hi = w;
        narrow(u0, c, w, lo, hi);
        narrow(v0, -s, h, lo, hi);
        const int a = std::clamp(int(std::ceil(lo)), 0, w);
        int end = std::clamp(int(std::ceil(hi)), a, w);
        const int32_t ua = int32_t(std::floor(u0 * One)) + a * su, va = int32_t(std::floor(v0 * One)) + a * sv;
        auto u = [&](int x) { return ua + (x - a) * su; };
        auto v = [&](int x) { return va + (x - a) * sv; };
        auto inside = [&](int x) { return u(x) >= 0 && u(x) <= umax && v(x) >= 0 && v(x) <= vmax; };
        int first = a;
        while (first < end && !inside(first)) ++first;
        while (end > first && !inside(end - 1)) --end;
        auto sample = [&](int x) { return to.pixel(u(x) >> 16, v(x) >> 16); };

        // Odd rows repeat the row above where both rows show the picture and take every pixel
        // of their own elsewhere; other rows take one pixel for each pair from the first.
        const int s0 = std::max(first, prevFirst), s1 = std::min(end, prevEnd);
        const bool halfRow = y % 2 == 1 && s0 < s1;
        for (int x = 0; x < w; ++x) {
            QRgb px;
            if (x < first || x >= end)
                px = from.pixel(x, y);
            else if (halfRow && x >= s0 && x < s1)
                px = out.pixel(x, y - 1);
            else if (halfRow)
                px = sample(x);
            else
                px = sample(x - (x - first) % 2);
            out.setPixel(x, y, px);
        }
        prevFirst = first;
        prevEnd = end;
    }
    return out;
}

// The first pixel where two frames differ, for the failure message.
std::string FirstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "first difference at " + std::to_string(x) + "," + std::to_string(y);
    return "same pixels";
}

}  // namespace

TEST(PicShowPivot, PivotStylesDrawTheTurnedPictureExactly)
{
    for (const QSize size : {QSize(1920, 1080), QSize(301, 173), QSize(96, 64), QSize(7, 5), QSize(1, 1)}) {
        const QImage from = Patterned(size, 3), to = Patterned(size, 7919);
        for (int style = 119; style <= 122; ++style) {
            const auto effect = MakeEffect(style, size);
            ASSERT_TRUE(effect);
            QImage out;
            for (const int progress : {1, 5, 10, 37, 50, 63, 90, 95, 99}) {
                RenderFrame(*effect, progress, from, to, out);
                const QImage model = ModelFrame(style, progress / 100.0, from, to);
                EXPECT_TRUE(out == model) << "style " << style << " at " << progress << " % in " << size.width() << "x"
                                          << size.height() << ": " << FirstDifference(out, model);
            }
        }
    }
}
