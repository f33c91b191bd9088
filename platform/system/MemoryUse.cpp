#include "platform/system/MemoryUse.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void GiveLargeBlocksBack()
{
#if defined(__GLIBC__)
    // Fixed values also stop the library from raising them.
    constexpr int kLargeBlock = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
    mallopt(M_TRIM_THRESHOLD, kLargeBlock);
#endif
}

}  // namespace platform
