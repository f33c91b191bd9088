// Reading a large JPEG for a shrunk wallpaper: ReadJpeg (the parallel decoder) against
// libjpeg's own decoding at the same reduced scale on one thread, in the same process.
//   bench_jpeg [--benchmark_repetitions=N] [FILE]
// Without FILE, the benchmark picture of bench/wallpaper_bench.sh (made beside the tool).
#include "platform/picture/PictureFiles.h"
#include "tests/support/LibjpegDecode.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>

namespace {

QString gFile;
const QSize kScreen(1920, 1080);

QSize ShrinkToScreen(const QSize& full)
{
    const double s = std::min(double(kScreen.width()) / full.width(), double(kScreen.height()) / full.height());
    return QSize(int(full.width() * s + 0.5), int(full.height() * s + 0.5));
}

void ReadJpegShrunk(benchmark::State& state)
{
    for (auto _ : state) {
        QSize full;
        const QImage image = platform::ReadJpeg(gFile, &full, ShrinkToScreen);
        benchmark::DoNotOptimize(image.constBits());
        state.counters["width"] = image.width();
    }
}

void LibjpegScaled(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(gFile);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        // 3/8: what ReadJpeg chooses for a 6000 x 4000 picture on this screen.
        const QImage image = kvtest::DecodeWithLibjpeg(bytes, 3);
        benchmark::DoNotOptimize(image.constBits());
        state.counters["width"] = image.width();
    }
}

BENCHMARK(LibjpegScaled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadJpegShrunk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    gFile =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QCoreApplication::applicationDirPath() + "/bench-6000x4000.jpg";
    if (!QFile::exists(gFile)) {
        std::fprintf(stderr, "no picture %s: run bench/wallpaper_bench.sh once, or name one\n",
                     gFile.toLocal8Bit().constData());
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
