#pragma once
// Runs a piece of work on several threads at once and waits for all of them.
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

// The number of threads worth starting for work that splits well: the machine's processors.
inline int ProcessorCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

// Calls body(0) ... body(count - 1), each on a thread of its own (the last on the calling
// thread), and returns when all have returned. body must not throw. When the system will not
// start another thread, the calling thread does the rest of the work itself.
template <class Body>
void ParallelFor(int count, const Body& body)
{
    std::vector<std::thread> threads;
    threads.reserve(count > 1 ? size_t(count - 1) : 0);
    int next = 0;
    try {
        for (; next + 1 < count; ++next) threads.emplace_back([&body, next] { body(next); });
    } catch (const std::system_error&) {
    }
    for (; next < count; ++next) body(next);
    for (std::thread& t : threads) t.join();
}

}  // namespace platform
