/*
 * While a TermSignalNotifier lives, raised SIGTERM and SIGINT come out of its terminateRequested
 * signal, in order and with their numbers, and do not reach the earlier handler Catch. Once it is
 * destroyed, SIGTERM reaches Catch again.
 */
#include "platform/system/TermSignal.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <csignal>

namespace {
volatile sig_atomic_t g_caught = 0;
void Catch(int sig)
{
    g_caught = sig;
}
}  // namespace

TEST(TermSignal, TerminationSignalsArriveOnTheGuiThreadAndTheOldHandlingComesBack)
{
    std::signal(SIGTERM, Catch);
    {
        platform::TermSignalNotifier notifier;
        QSignalSpy spy(&notifier, &platform::TermSignalNotifier::terminateRequested);
        std::raise(SIGTERM);
        std::raise(SIGINT);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return spy.count() == 2; }));
        EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
        EXPECT_EQ(spy.at(1).at(0).toInt(), SIGINT);
        EXPECT_EQ(g_caught, 0);
    }
    std::raise(SIGTERM);
    EXPECT_EQ(g_caught, SIGTERM);
    std::signal(SIGTERM, SIG_DFL);
}
