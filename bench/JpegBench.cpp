// Reading a JPEG for a shrunk wallpaper: ReadJpeg (the parallel decoder where it takes the file,
// libjpeg otherwise) against libjpeg's own decoding of the same file at the same reduced scale on
// one thread, in the same process. Both are timed in wall time and in the process's CPU time (the
// decoder's threads included), as the median of repetitions (5 unless --benchmark_repetitions
// says otherwise), and ReadJpeg's picture is checked against libjpeg's (PSNR).
//   bench_jpeg [--benchmark_...] [FILE...]
// Without FILE, the JPEG pictures of bench/wallpaper_bench.sh that lie beside the tool.
#include "Repetitions.h"
#include "platform/picture/PictureFiles.h"
#include "tests/support/LibjpegDecode.h"
#include "tests/support/Psnr.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const QSize kScreen(1920, 1080);

QSize ShrinkToScreen(const QSize& full)
{
    const double s = std::min(double(kScreen.width()) / full.width(), double(kScreen.height()) / full.height());
    return QSize(int(full.width() * s + 0.5), int(full.height() * s + 0.5));
}

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The scale (in eighths) at which libjpeg gives a picture of the full size the reduced width.
int EighthsFor(const QSize& full, int width)
{
    for (int e = 1; e <= 8; ++e)
        if ((full.width() * e + 7) / 8 == width)
            return e;
    return 8;
}

struct Case {
    QString file;
    QSize full;
    int eighths = 8;
    double psnr = 0;
};

void ReadJpegShrunk(benchmark::State& state, const Case* c)
{
    for (auto _ : state) {
        const QImage image = platform::ReadJpeg(c->file, nullptr, ShrinkToScreen);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void LibjpegScaled(benchmark::State& state, const Case* c)
{
    for (auto _ : state) {
        const QImage image = kvtest::DecodeWithLibjpeg(ReadAll(c->file), c->eighths);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Keeps the console output and collects the median repetitions, in wall and process CPU time.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                median[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::pair<double, double>> median;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char*> args = WithRepetitions(argc, argv);
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);

    QStringList files;
    for (int i = 1; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
    if (files.isEmpty()) {
        const QDir dir(QCoreApplication::applicationDirPath());
        for (const QString& name : dir.entryList({"bench-*.jpg"}, QDir::Files, QDir::Name)) files << dir.filePath(name);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no pictures: run bench/wallpaper_bench.sh once, or name some\n");
        return 2;
    }

    std::vector<Case> cases(size_t(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        Case& c = cases[size_t(i)];
        c.file = files[i];
        try {
            const QImage ours = platform::ReadJpeg(c.file, &c.full, ShrinkToScreen);
            c.eighths = EighthsFor(c.full, ours.width());
            c.psnr = kvtest::Psnr(ours, kvtest::DecodeWithLibjpeg(ReadAll(c.file), c.eighths));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
        const std::string name = QFileInfo(c.file).completeBaseName().toStdString();
        benchmark::RegisterBenchmark(("libjpeg/" + name).c_str(), LibjpegScaled, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark(("ReadJpeg/" + name).c_str(), ReadJpegShrunk, &c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::printf("\nReadJpeg against libjpeg at the same scale (medians; ratio < 1: ReadJpeg is faster)\n");
    std::printf("%-36s %6s %8s %9s %9s %9s %9s %7s %7s\n", "picture", "scale", "PSNR dB", "ours ms", "ours CPU",
                "libjpeg", "lj CPU", "wall", "CPU");
    int status = 0;
    for (const Case& c : cases) {
        const std::string name = QFileInfo(c.file).completeBaseName().toStdString();
        const auto ours = collector.median["ReadJpeg/" + name];
        const auto ref = collector.median["libjpeg/" + name];
        if (ref.first <= 0)
            continue;
        std::printf("%-36s %4d/8 %8.1f %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f\n", name.c_str(), c.eighths, c.psnr,
                    ours.first, ours.second, ref.first, ref.second, ours.first / ref.first, ours.second / ref.second);
        if (c.psnr < 40) {
            std::printf("  the picture differs from libjpeg's\n");
            status = 1;
        }
    }
    return status;
}
