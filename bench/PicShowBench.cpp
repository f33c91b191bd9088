// Cost of one 1920x1080 transition frame per style, against a plain copy of one such frame
// (the memory-bandwidth floor) measured in the same run. Each style's benchmark renders the
// frames of a whole transition in turn (progress 1..99), so its time is the mean frame.
// After the runs a summary gives every style's ratio, the worst style and the median.
// Run it with --benchmark_repetitions=N on a busy machine: the summary takes the fastest run.
// Last, each style's heaviest single frame (progress 10..90) is timed against a copy too.
#include "platform/transition/PicShowEffects.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const QSize kFrame(1920, 1080);

QImage Pattern(uint32_t seed)
{
    QImage img(kFrame, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = 0xFF000000u | ((uint32_t(x) * 7 + seed) & 0xFF) << 16 | ((uint32_t(y) * 5 + seed) & 0xFF) << 8 |
                     ((uint32_t(x + y) * 3) & 0xFF);
    }
    return img;
}

const QImage& From()
{
    static const QImage img = Pattern(17);
    return img;
}

const QImage& To()
{
    static const QImage img = Pattern(101);
    return img;
}

void BM_PlainCopy(benchmark::State& state)
{
    QImage out(kFrame, QImage::Format_RGB32);
    const QImage& src = To();
    for (auto _ : state) {
        std::memcpy(out.bits(), src.constBits(), size_t(src.sizeInBytes()));
        benchmark::DoNotOptimize(out.constBits());
        benchmark::ClobberMemory();
    }
}

void BM_Style(benchmark::State& state)
{
    const int style = int(state.range(0));
    const auto effect = picshow::MakeEffect(style, kFrame);
    QImage out(kFrame, QImage::Format_RGB32);
    int progress = 0;
    for (auto _ : state) {
        progress = progress % 99 + 1;
        picshow::RenderFrame(*effect, progress, From(), To(), out);
        benchmark::DoNotOptimize(out.constBits());
        benchmark::ClobberMemory();
    }
    state.SetLabel(picshow::StyleName(style).toStdString());
}

// Keeps the console output and collects the time of each benchmark: the fastest of its
// repetitions, the one least disturbed by other work on the machine (or the median when only
// aggregates are reported).
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const std::string name = r.run_name.str();
            const double t = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Iteration) {
                const auto it = fastest.find(name);
                if (it == fastest.end() || t < it->second)
                    fastest[name] = t;
            } else if (r.aggregate_name == "median") {
                median[name] = t;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of a benchmark, or 0 when it did not run.
    double Time(const std::string& name) const
    {
        if (const auto it = fastest.find(name); it != fastest.end())
            return it->second;
        if (const auto it = median.find(name); it != median.end())
            return it->second;
        return 0;
    }

private:
    std::map<std::string, double> fastest, median;
};

// The fastest of a few timed calls, in microseconds.
template <class F>
double Fastest(F&& f, int runs = 5)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// The heaviest single frame of each style (progress 10, 20 .. 90) against a plain copy.
void HeaviestFrames()
{
    QImage out(kFrame, QImage::Format_RGB32);
    const QImage& src = To();
    const double copy = Fastest(
        [&] {
            std::memcpy(out.bits(), src.constBits(), size_t(src.sizeInBytes()));
            benchmark::DoNotOptimize(out.constBits());
        },
        20);
    double worst = 0;
    int worstStyle = 0, worstProgress = 0;
    std::vector<double> ratios;
    for (int s = picshow::FirstEffectStyle; s <= picshow::LastStyle; ++s) {
        const auto effect = picshow::MakeEffect(s, kFrame);
        double heaviest = 0;
        int at = 0;
        for (int p = 10; p <= 90; p += 10) {
            const double t = Fastest([&] {
                picshow::RenderFrame(*effect, p, From(), To(), out);
                benchmark::DoNotOptimize(out.constBits());
            });
            if (t > heaviest) {
                heaviest = t;
                at = p;
            }
        }
        ratios.push_back(heaviest / copy);
        if (heaviest / copy > worst) {
            worst = heaviest / copy;
            worstStyle = s;
            worstProgress = at;
        }
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("heaviest single frame: worst style %d \"%s\" at %d %% %.2f x copy (%.1f us); median %.2f x copy\n",
                worstStyle, picshow::StyleName(worstStyle).toUtf8().constData(), worstProgress, worst, copy,
                ratios[ratios.size() / 2]);
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Style)->DenseRange(picshow::FirstEffectStyle, picshow::LastStyle)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const double copy = collector.Time("BM_PlainCopy");
    if (copy <= 0)
        return 0;
    struct Ratio {
        double ratio;
        int style;
    };
    std::vector<Ratio> ratios;
    for (int s = picshow::FirstEffectStyle; s <= picshow::LastStyle; ++s) {
        const double t = collector.Time("BM_Style/" + std::to_string(s));
        if (t > 0)
            ratios.push_back({t / copy, s});
    }
    if (ratios.empty())
        return 0;
    std::sort(ratios.begin(), ratios.end(), [](const Ratio& a, const Ratio& b) { return a.ratio < b.ratio; });
    std::printf("\nplain copy of a 1920x1080 frame: %.1f us\n", copy);
    std::printf("style ratios (frame / copy), highest first:\n");
    for (auto it = ratios.rbegin(); it != ratios.rend(); ++it)
        std::printf("  %3d %5.2f  %s\n", it->style, it->ratio, picshow::StyleName(it->style).toUtf8().constData());
    const Ratio& worst = ratios.back();
    const size_t n = ratios.size();
    const double median = n % 2 ? ratios[n / 2].ratio : (ratios[n / 2 - 1].ratio + ratios[n / 2].ratio) / 2;
    std::printf("mean frame of a transition: worst style %d \"%s\" %.2f x copy; median %.2f x copy; target <= 3.00\n",
                worst.style, picshow::StyleName(worst.style).toUtf8().constData(), worst.ratio, median);
    if (ratios.size() == size_t(picshow::LastStyle))
        HeaviestFrames();
    return 0;
}
