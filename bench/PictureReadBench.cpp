// Reading a large BMP (7000 x 6500, 24 bits) and GIF (6000 x 4000) for a caller that fits them in
// 1920 x 1080: the reduced read, which averages blocks while decoding, against the whole read.
// Each read runs in a child process of its own, so that its peak resident memory is its own; the
// figures are the medians of the runs (5 unless given) of wall time (of the read, and of the read
// with the shrinking to the fit by Qt), process CPU time and peak memory, beside those of a child
// that reads nothing. The reduced picture is checked against the
// whole one shrunk to its size by Qt (PSNR).
//   bench_picture_read [runs]
#include "platform/picture/PictureFiles.h"
#include "tests/support/IndexedGif.h"
#include "tests/support/Psnr.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QSize kScreen(1920, 1080);

QSize FitScreen(const QSize& full)
{
    const double s = std::min(double(kScreen.width()) / full.width(), double(kScreen.height()) / full.height());
    return QSize(int(full.width() * s + 0.5), int(full.height() * s + 0.5));
}

// Ramps with a disc and slanted stripes.
QRgb PatternAt(int x, int y)
{
    const bool disc = (x - 2000) * (x - 2000) + (y - 1800) * (y - 1800) < 1200 * 1200;
    return qRgb(x * 255 / 7000, disc ? 220 : y * 255 / 6500, (x + 2 * y) / 40 % 2 ? 200 : 30);
}

struct Figures {
    double ms = 0;
    double shrunkMs = 0;  // read and shrunk to the fit
    double cpuMs = 0;
    double peakMiB = 0;
};

enum class Read { Nothing, Whole, Reduced };

QImage ReadAs(const QString& file, Read how, QSize* full = nullptr)
{
    return platform::ReadPictureFile(file, full, how == Read::Reduced ? platform::ShrinkTarget(FitScreen) : nullptr);
}

// One read in a child: its wall time through a pipe, its CPU time and peak memory from wait4.
bool RunInChild(const QString& file, Read how, Figures& f)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QElapsedTimer clock;
        clock.start();
        double ms[2] = {-1, -1};
        try {
            QSize full(1, 1);
            const QImage image = how == Read::Nothing ? QImage(full, QImage::Format_BGR888) : ReadAs(file, how, &full);
            ms[0] = double(clock.nsecsElapsed()) / 1e6;
            const QImage shrunk = image.scaled(FitScreen(full), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (!shrunk.isNull())
                ms[1] = double(clock.nsecsElapsed()) / 1e6;
        } catch (const platform::PictureError&) {
        }
        const bool written = write(fds[1], ms, sizeof ms) == sizeof ms;
        _exit(written && ms[1] >= 0 ? 0 : 1);
    }
    close(fds[1]);
    double ms[2] = {-1, -1};
    const bool got = pid > 0 && read(fds[0], ms, sizeof ms) == sizeof ms;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid || !got || !WIFEXITED(status) || WEXITSTATUS(status))
        return false;
    f.ms = ms[0];
    f.shrunkMs = ms[1];
    f.cpuMs =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    f.peakMiB = usage.ru_maxrss / 1024.0;
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v[v.size() / 2] + v[(v.size() - 1) / 2]) / 2;
}

bool Measure(const QString& file, Read how, int runs, Figures& median)
{
    std::vector<double> ms, shrunk, cpu, peak;
    for (int i = 0; i < runs; ++i) {
        Figures f;
        if (!RunInChild(file, how, f))
            return false;
        ms.push_back(f.ms);
        shrunk.push_back(f.shrunkMs);
        cpu.push_back(f.cpuMs);
        peak.push_back(f.peakMiB);
    }
    median = {Median(ms), Median(shrunk), Median(cpu), Median(peak)};
    return true;
}

void Print(const char* name, const char* how, const QSize& size, const Figures& f)
{
    const QString read = QString("%1x%2").arg(size.width()).arg(size.height());
    std::printf("%-10s %-8s %-10s %9.1f %11.1f %9.1f %10.1f\n", name, how, qPrintable(read), f.ms, f.shrunkMs, f.cpuMs,
                f.peakMiB);
}

bool MakeFixtures(const QDir& dir)
{
    QImage bmp(7000, 6500, QImage::Format_BGR888);
    for (int y = 0; y < bmp.height(); ++y) {
        uchar* p = bmp.scanLine(y);
        for (int x = 0; x < bmp.width(); ++x, p += 3) {
            const QRgb c = PatternAt(x, y);
            p[0] = uchar(qBlue(c));
            p[1] = uchar(qGreen(c));
            p[2] = uchar(qRed(c));
        }
    }
    QFile f(dir.filePath("large.bmp"));
    if (!f.open(QIODevice::WriteOnly) || !platform::WriteBmp(bmp, f))
        return false;
    f.close();
    bmp = QImage();
    std::vector<QRgb> palette;
    for (int i = 0; i < 256; ++i) palette.push_back(qRgb((i >> 5) * 255 / 7, (i >> 2 & 7) * 255 / 7, (i & 3) * 85));
    return kvtest::WriteIndexedGif(dir.filePath("large.gif"), QSize(6000, 4000), QRect(0, 0, 6000, 4000), false,
                                   palette, [](int x, int y) {
                                       const QRgb c = PatternAt(x, y);
                                       return uint8_t((qRed(c) >> 5) << 5 | (qGreen(c) >> 5) << 2 | qBlue(c) >> 6);
                                   });
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    if (!dir.isValid() || !MakeFixtures(QDir(dir.path()))) {
        std::fprintf(stderr, "cannot write the pictures\n");
        return 2;
    }
    Figures none;
    if (!Measure(QString(), Read::Nothing, runs, none))
        return 2;
    std::printf("Reading for a %dx%d fit, medians of %d runs (a child that reads nothing peaks at %.1f MiB)\n",
                kScreen.width(), kScreen.height(), runs, none.peakMiB);
    std::printf("%-10s %-8s %-10s %9s %11s %9s %10s\n", "picture", "read", "size", "read ms", "+shrink ms", "CPU ms",
                "peak MiB");
    // All children run before the parent reads anything itself: the parent's memory is theirs to
    // start with, and a fork keeps none of the threads that Qt's scaling starts.
    const char* names[] = {"large.bmp", "large.gif"};
    Figures whole[2], reduced[2];
    for (int i = 0; i < 2; ++i) {
        if (!Measure(dir.filePath(names[i]), Read::Whole, runs, whole[i]) ||
            !Measure(dir.filePath(names[i]), Read::Reduced, runs, reduced[i])) {
            std::printf("%s: a read failed\n", names[i]);
            return 1;
        }
    }
    int status = 0;
    for (int i = 0; i < 2; ++i) {
        const QString file = dir.filePath(names[i]);
        const QImage w = ReadAs(file, Read::Whole);
        const QImage r = ReadAs(file, Read::Reduced);
        const double psnr = kvtest::Psnr(
            r,
            w.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_BGR888));
        Print(names[i], "whole", w.size(), whole[i]);
        Print(names[i], "reduced", r.size(), reduced[i]);
        std::printf(
            "  %.1f dB; reduced/whole: read %.2f, read and shrink %.2f, CPU %.2f, peak above the empty child %.3f\n",
            psnr, reduced[i].ms / whole[i].ms, reduced[i].shrunkMs / whole[i].shrunkMs,
            reduced[i].cpuMs / whole[i].cpuMs, (reduced[i].peakMiB - none.peakMiB) / (whole[i].peakMiB - none.peakMiB));
        if (psnr < 40) {
            std::printf("  the reduced picture differs from the whole one shrunk\n");
            status = 1;
        }
    }
    return status;
}
