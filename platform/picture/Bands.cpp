/*
 * Splits row work into consecutive bands run by ParallelFor, with the thread count sized from the
 * bytes the work touches.
 */
#include "platform/picture/Bands.h"

#include "platform/picture/ParallelFor.h"

#include <algorithm>

namespace platform {

int ThreadsForBytes(qint64 bytes)
{
    const qint64 byWork = std::max<qint64>(1, bytes / (384 * 1024));
    return int(std::min<qint64>(byWork, ProcessorCount()));
}

void RunInBands(int rows, int threads, const std::function<void(int from, int to)>& work)
{
    if (rows <= 0)
        return;
    threads = std::max(1, std::min(threads, rows));
    // With 10 rows on 3 threads the bands are 0–3, 3–6 and 6–10; qint64 keeps rows * band from
    // overflowing.
    ParallelFor(threads,
                [&](int band) { work(int(qint64(rows) * band / threads), int(qint64(rows) * (band + 1) / threads)); });
}

}  // namespace platform
