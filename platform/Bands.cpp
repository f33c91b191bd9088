/*
 * Splits rows into contiguous bands run in parallel, the caller taking the last band and joining
 * the others.
 */
#include "platform/Bands.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

int ThreadsForBytes(qint64 bytes)
{
    // Roughly one thread per 384 KiB of work, never below one and never above the hardware's
    // count.
    const qint64 byWork = std::max<qint64>(1, bytes / (384 * 1024));
    return int(std::min<qint64>(byWork, std::max(1u, std::thread::hardware_concurrency())));
}

void RunInBands(int rows, int threads, const std::function<void(int from, int to)>& work)
{
    threads = std::max(1, std::min(threads, rows));
    std::vector<std::thread> workers;
    int from = 0;
    for (int band = 0; band < threads - 1; ++band) {
        // Ten rows on three threads give bands 0–3 and 3–6 on workers, then 6–10 on the caller.
        const int to = int(qint64(rows) * (band + 1) / threads);
        try {
            workers.emplace_back(work, from, to);
        } catch (const std::system_error&) {
            // A thread that cannot start leaves its rows and all later ones to the caller's band.
            break;
        }
        from = to;
    }
    if (from < rows)
        work(from, rows);
    for (std::thread& t : workers) t.join();
}

}  // namespace platform
