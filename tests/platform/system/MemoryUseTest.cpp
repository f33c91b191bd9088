#include "platform/system/MemoryUse.h"

#include <gtest/gtest.h>
#include <QFile>
#include <cstdlib>
#include <cstring>

namespace {

char* volatile gBlock;  // keeps the compiler from leaving the blocks out

// The process's resident anonymous memory, in KiB.
long ResidentAnonymousKib()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

// Pictures freed one after another leave nothing resident behind.
TEST(MemoryUse, LargeBlocksGoBackWhenFreed)
{
    platform::GiveLargeBlocksBack();
    const long before = ResidentAnonymousKib();
    ASSERT_GT(before, 0);
    constexpr size_t kPicture = 8u << 20;
    for (int i = 0; i < 4; ++i) {
        gBlock = static_cast<char*>(std::malloc(kPicture));
        ASSERT_NE(gBlock, nullptr);
        std::memset(gBlock, i + 1, kPicture);
        std::free(gBlock);
    }
    EXPECT_LT(ResidentAnonymousKib() - before, 2048);
}
