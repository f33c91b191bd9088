#pragma once
// Files and pictures made by tests.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <functional>

namespace kvtest {

// Makes the files (and, for names ending in "/", the folders) under root.
inline void MakeTree(const QString& root, const QStringList& paths)
{
    for (const QString& p : paths) {
        const QString full = root + "/" + p;
        if (p.endsWith('/')) {
            ASSERT_TRUE(QDir().mkpath(full)) << full.toStdString();
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << full.toStdString();
    }
}

// A file holding those bytes (not a picture, whatever its name says).
inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

using Pixel = std::function<QRgb(int x, int y)>;

// A 24-bit picture whose pixels the function gives.
inline QImage MakeImage(int w, int h, const Pixel& pixel)
{
    QImage image(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, pixel(x, y));
    return image;
}

}  // namespace kvtest
