#pragma once
// Waiting in tests for a condition, up to a time limit.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <functional>

namespace kvtest {

// For something that happens elsewhere (another process, the X server): checks the condition
// until it holds or the time is up, handling events meanwhile.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// For what this program's own event loop brings about (a web page, a player): checks the
// condition every 10 ms and spends the time between in QTest::qWait, which keeps handling
// events, deferred deletes included.
inline bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

}  // namespace kvtest
