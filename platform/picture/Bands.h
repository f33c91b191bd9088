#pragma once
// Work on the rows of a large picture, split into bands of consecutive rows done on several
// threads at once.
#include <QtGlobal>
#include <functional>

namespace platform {

// Threads worth starting for work that reads or writes the given number of bytes: one per
// 384 KiB (a few hundred microseconds of work, well above what starting a thread costs), at most
// one per processor, at least one.
int ThreadsForBytes(qint64 bytes);

// Runs work(from, to) over the rows [0, rows) split into at most `threads` bands of consecutive
// rows, each band on a thread of its own but the last, which this thread does (with any band
// whose thread could not start). Returns when every band is done. work must not throw.
void RunInBands(int rows, int threads, const std::function<void(int from, int to)>& work);

}  // namespace platform
