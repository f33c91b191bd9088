// The halftone stretch done in bands on several threads gives the pixels of the one-band run.
#include "platform/picture/Halftone.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QRandomGenerator>

namespace {

QImage Noise(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_BGR888);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int i = 0; i < w * 3; ++i) row[i] = uchar(random.bounded(256));
    }
    return image;
}

// The stretch of source into rect of a target of the given size, whose other pixels stay grey.
QImage Stretched(const QImage& source, const QSize& targetSize, const QRect& rect, int threads)
{
    QImage target(targetSize, QImage::Format_BGR888);
    target.fill(QColor(77, 77, 77));
    platform::StretchHalftone(source, target, rect, threads);
    return target;
}

}  // namespace

TEST(StretchHalftone, EveryBandCountGivesTheSamePixels)
{
    struct Row {
        QSize source;
        QSize target;
        QRect rect;
    } rows[] = {
        {{2250, 1500}, {1620, 1080}, {0, 0, 1620, 1080}},  // a wallpaper shrunk to the screen
        {{1001, 757}, {333, 251}, {0, 0, 333, 251}},       // odd sizes, odd scales
        {{640, 480}, {302, 202}, {1, 1, 300, 200}},        // inside a border
        {{997, 13}, {120, 7}, {0, 0, 120, 7}},             // fewer rows than threads
        {{500, 300}, {41, 1}, {0, 0, 41, 1}},              // a single row
        {{37, 29}, {100, 90}, {5, 3, 91, 83}},             // enlarged
        {{3, 1000}, {3, 17}, {0, 0, 3, 17}},               // a narrow strip
    };
    quint32 seed = 1;
    for (const Row& r : rows) {
        const QImage source = Noise(r.source.width(), r.source.height(), seed++);
        const QImage oneBand = Stretched(source, r.target, r.rect, 1);
        for (const int threads : {0, 2, 3, 8, 64}) {
            EXPECT_EQ(Stretched(source, r.target, r.rect, threads), oneBand)
                << r.source.width() << "x" << r.source.height() << " to " << r.rect.width() << "x" << r.rect.height()
                << " in " << threads << " bands";
        }
    }
}
