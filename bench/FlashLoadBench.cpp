// How long the Flash control takes to load a movie. The reference is the first movie of the
// process (Chromium and the player page start, Ruffle's WebAssembly is compiled); the target is a
// movie loaded by a new control into the warmed-up page, as the screen saver does for every movie
// after the first (under 100 ms).
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_flash
#include "buildconfig.h"
#include "platform/flash/ShockwaveFlash.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::vector<double> g_warm;  // each load of BM_NextMovieInWarmPage, in ms

QString Fixture(const char* name)
{
    return QStringLiteral(KV_SOURCE_DIR "/tests/data/swf/") + name;
}

// Waits (running the event loop) until the control has the movie; false on failure or timeout.
bool WaitLoaded(TShockwaveFlash& flash, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!flash.IsLoaded()) {
        if (!flash.LastError().isEmpty() || clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Loads one movie in a new control, shown at 640 x 480; the time until the player has it.
double LoadInNewControl(const char* movie)
{
    QElapsedTimer clock;
    clock.start();
    TShockwaveFlash flash;
    flash.resize(640, 480);
    flash.show();
    flash.SetMovie(Fixture(movie));
    if (!WaitLoaded(flash))
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

void BM_NextMovieInWarmPage(benchmark::State& state)
{
    const char* movies[] = {"second.swf", "second-zlib.swf", "second-lzma.swf", "stops.swf"};
    int i = 0;
    for (auto _ : state) {
        const double ms = LoadInNewControl(movies[i++ % 4]);
        if (ms < 0) {
            state.SkipWithError("the movie did not load");
            break;
        }
        state.SetIterationTime(ms / 1000);
        g_warm.push_back(ms);
        // Let the returned page unload its movie before the next control takes it.
        state.PauseTiming();
        QTest::qWait(20);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NextMovieInWarmPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_NextMovieInSameControl(benchmark::State& state)
{
    TShockwaveFlash flash;
    flash.resize(640, 480);
    flash.show();
    const char* movies[] = {"second.swf", "stops.swf"};
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        flash.SetMovie(Fixture(movies[i++ % 2]));
        if (!WaitLoaded(flash)) {
            state.SkipWithError("the movie did not load");
            break;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_NextMovieInSameControl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::PrepareFlashRuntime();
    QApplication app(argc, argv);
    // Reference: the first movie of the process, page start included.
    const double first = LoadInNewControl("second.swf");
    std::printf("first movie (player start included): %.1f ms\n", first);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (first < 0 || g_warm.empty())
        return 1;
    std::sort(g_warm.begin(), g_warm.end());
    const double median = g_warm[g_warm.size() / 2];
    std::printf("next movie in the warmed page: median %.1f ms, %.2f of the first movie's time; target 100 ms: %s\n",
                median, median / first, median < 100 ? "met" : "MISSED");
    return 0;
}
