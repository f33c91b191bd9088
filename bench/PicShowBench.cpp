// Cost of one 1920x1080 transition frame per style, against a plain copy of one such frame
// (the memory-bandwidth floor) measured in the same run. Each style's benchmark renders the
// frames of a whole transition in turn (progress 1..99), so its time is the mean frame.
// After the runs a summary gives every style's ratio, the worst style and the median; each
// benchmark is repeated (5 times unless --benchmark_repetitions says otherwise) and the summary
// takes the median repetition, in wall time and in the process's CPU time.
// Last, each style's heaviest single frame (progress 10..90) is timed against the copy after it,
// as the median process CPU time of several pairs (alone: bench_picshow --heaviest; with style
// numbers after it, only those styles: bench_picshow --heaviest 119 120).
#include "Repetitions.h"
#include "platform/transition/PicShowEffects.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// The process's CPU time in microseconds: a busy machine that takes the processor away does not
// count, unlike wall time.
double ProcessCpuMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

void BM_Style(benchmark::State& state)
{
    const int style = int(state.range(0));
    const auto effect = picshow::MakeEffect(style, kFrame);
    QImage out(kFrame, QImage::Format_RGB32);
    const QImage& src = To();
    int progress = 0;
    // Each frame is followed by a plain copy into the same frame, timed apart: the ratio of the
    // two in process CPU time holds even when other work on the machine changes from moment to
    // moment.
    double frameCpu = 0, copyCpu = 0;
    for (auto _ : state) {
        progress = progress % 99 + 1;
        const double t0 = ProcessCpuMicroseconds();
        picshow::RenderFrame(*effect, progress, From(), To(), out);
        benchmark::DoNotOptimize(out.constBits());
        benchmark::ClobberMemory();
        const double t1 = ProcessCpuMicroseconds();
        state.PauseTiming();
        std::memcpy(out.bits(), src.constBits(), size_t(src.sizeInBytes()));
        benchmark::ClobberMemory();
        const double t2 = ProcessCpuMicroseconds();
        state.ResumeTiming();
        frameCpu += t1 - t0;
        copyCpu += t2 - t1;
    }
    state.counters["copies"] = copyCpu > 0 ? frameCpu / copyCpu : 0;
    state.SetLabel(picshow::StyleName(style).toStdString());
}

// Keeps the console output and collects the median repetition of each benchmark, in wall time
// and in process CPU time.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "median")
                continue;
            const std::string& args = r.run_name.args;
            const auto copies = r.counters.find("copies");
            median[r.run_name.function_name + (args.empty() ? "" : "/" + args)] = {
                r.GetAdjustedRealTime(), r.GetAdjustedCPUTime(), copies == r.counters.end() ? 0 : copies->second.value};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double wall = 0, cpu = 0;
        double copies = 0;  // frame over the copy after it, in CPU time
    };
    // The median times of a benchmark, zero when it did not run.
    Times Time(const std::string& name) const
    {
        const auto it = median.find(name);
        return it == median.end() ? Times{} : it->second;
    }

private:
    std::map<std::string, Times> median;
};

// The heaviest single frame of each given style (progress 10, 20 .. 90) against a plain copy,
// in process CPU time; each style's figure on a line of its own, then a summary.
void HeaviestFrames(const std::vector<int>& styles)
{
    QImage out(kFrame, QImage::Format_RGB32);
    const QImage& src = To();
    // A frame and the copy right after it, several times: the median of each, in CPU time.
    auto frameOverCopy = [&](picshow::Effect& effect, int progress) {
        std::vector<double> frames, copies;
        for (int i = 0; i < 7; ++i) {
            const double t0 = ProcessCpuMicroseconds();
            picshow::RenderFrame(effect, progress, From(), To(), out);
            benchmark::DoNotOptimize(out.constBits());
            benchmark::ClobberMemory();
            const double t1 = ProcessCpuMicroseconds();
            std::memcpy(out.bits(), src.constBits(), size_t(src.sizeInBytes()));
            benchmark::ClobberMemory();
            frames.push_back(t1 - t0);
            copies.push_back(ProcessCpuMicroseconds() - t1);
        }
        std::nth_element(frames.begin(), frames.begin() + 3, frames.end());
        std::nth_element(copies.begin(), copies.begin() + 3, copies.end());
        return frames[3] / copies[3];
    };
    double worst = 0;
    int worstStyle = 0, worstProgress = 0;
    std::vector<double> ratios;
    std::vector<int> over;
    for (int s : styles) {
        const auto effect = picshow::MakeEffect(s, kFrame);
        double heaviest = 0;
        int at = 0;
        for (int p = 10; p <= 90; p += 10) {
            const double r = frameOverCopy(*effect, p);
            if (r > heaviest) {
                heaviest = r;
                at = p;
            }
        }
        std::printf("  %3d %6.2f at %2d %%  %s\n", s, heaviest, at, picshow::StyleName(s).toUtf8().constData());
        std::fflush(stdout);
        ratios.push_back(heaviest);
        if (heaviest > 3.0)
            over.push_back(s);
        if (heaviest > worst) {
            worst = heaviest;
            worstStyle = s;
            worstProgress = at;
        }
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("heaviest single frames over 3 x the copy after them: %zu styles", over.size());
    for (int st : over) std::printf(" %d", st);
    std::printf("\nheaviest single frame (CPU time): worst style %d \"%s\" at %d %% %.2f x copy; median %.2f x copy\n",
                worstStyle, picshow::StyleName(worstStyle).toUtf8().constData(), worstProgress, worst,
                ratios[ratios.size() / 2]);
}

std::vector<int> AllStyles()
{
    std::vector<int> styles;
    for (int s = picshow::FirstEffectStyle; s <= picshow::LastStyle; ++s) styles.push_back(s);
    return styles;
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_Style)
    ->DenseRange(picshow::FirstEffectStyle, picshow::LastStyle)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

int main(int argc, char** argv)
{
    // --heaviest [style ...]: only the heaviest single frames, of every style or the ones named.
    if (argc >= 2 && std::strcmp(argv[1], "--heaviest") == 0) {
        std::vector<int> styles;
        for (int i = 2; i < argc; ++i) {
            const int s = std::atoi(argv[i]);
            if (s < picshow::FirstEffectStyle || s > picshow::LastStyle) {
                std::fprintf(stderr, "no such style: %s\n", argv[i]);
                return 2;
            }
            styles.push_back(s);
        }
        HeaviestFrames(styles.empty() ? AllStyles() : styles);
        return 0;
    }
    std::vector<char*> args = WithRepetitions(argc, argv);
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    const Collector::Times copy = collector.Time("BM_PlainCopy");
    if (copy.wall <= 0)
        return 0;
    struct Ratio {
        double wall, cpu, copies;
        int style;
    };
    std::vector<Ratio> ratios;
    for (int s = picshow::FirstEffectStyle; s <= picshow::LastStyle; ++s) {
        const Collector::Times t = collector.Time("BM_Style/" + std::to_string(s));
        if (t.wall > 0)
            ratios.push_back({t.wall / copy.wall, t.cpu / copy.cpu, t.copies, s});
    }
    if (ratios.empty())
        return 0;
    std::sort(ratios.begin(), ratios.end(), [](const Ratio& a, const Ratio& b) { return a.copies < b.copies; });
    std::printf("\nplain copy of a 1920x1080 frame (median): %.1f us wall, %.1f us CPU\n", copy.wall, copy.cpu);
    std::printf(
        "style ratios, medians, highest first: frame / plain copy benchmark in wall and CPU time;\n"
        "frame / the copy right after it in CPU time (the figure held against the target)\n");
    for (auto it = ratios.rbegin(); it != ratios.rend(); ++it)
        std::printf("  %3d %6.2f %6.2f %6.2f  %s\n", it->style, it->wall, it->cpu, it->copies,
                    picshow::StyleName(it->style).toUtf8().constData());
    const Ratio& worst = ratios.back();
    const size_t n = ratios.size();
    const double median = n % 2 ? ratios[n / 2].copies : (ratios[n / 2 - 1].copies + ratios[n / 2].copies) / 2;
    const auto over = std::count_if(ratios.begin(), ratios.end(), [](const Ratio& r) { return r.copies > 3.0; });
    std::printf(
        "mean frame of a transition against the copy after it: worst style %d \"%s\" %.2f x; median "
        "%.2f x; %d styles over the target of 3.00\n",
        worst.style, picshow::StyleName(worst.style).toUtf8().constData(), worst.copies, median, int(over));
    if (ratios.size() == size_t(picshow::LastStyle))
        HeaviestFrames(AllStyles());
    return 0;
}
