// Cost of one GetNextFile call, in order, on lists of different lengths: the current file is
// found through the list's hash index, so the cost must not grow with the list.
#include "core/ListController.h"

#include <benchmark/benchmark.h>

namespace {

QStringList MakeItems(int n)
{
    QStringList items;
    items.reserve(n);
    for (int i = 0; i < n; ++i)
        items << QStringLiteral("/home/user/Pictures/Holidays %1/IMG_%2.JPG")
                     .arg(i / 1000, 4, 10, QChar('0'))
                     .arg(i, 7, 10, QChar('0'));
    return items;
}

void BM_GetNextFileInOrder(benchmark::State& state)
{
    TRLController rl;
    rl.Items().Assign(MakeItems(int(state.range(0))));
    QString current = rl.Items()[0];
    rl.GetNextFile(current, TRLController::NextInOrder);  // builds the index
    for (auto _ : state) {
        current = rl.GetNextFile(current, TRLController::NextInOrder);
        benchmark::DoNotOptimize(current);
    }
}
BENCHMARK(BM_GetNextFileInOrder)->Arg(1000)->Arg(1000000);

// The first look-up after a load builds the index once.
void BM_IndexBuild(benchmark::State& state)
{
    const QStringList items = MakeItems(int(state.range(0)));
    for (auto _ : state) {
        TRLController rl;
        rl.Items().Assign(items);
        benchmark::DoNotOptimize(rl.GetNextFile(items.first(), TRLController::NextInOrder));
    }
}
BENCHMARK(BM_IndexBuild)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
