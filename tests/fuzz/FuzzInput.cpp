/*
 * Puts each input into one memory file, made on the first call and reused, and returns its /proc
 * path for readers that take a path; truncating first drops any longer earlier input.
 */
#include "FuzzInput.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdlib>

namespace kvfuzz {

QString AsFile(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("kvfuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        std::abort();
    for (size_t done = 0; done < size;) {
        // pwrite may write less than asked, so the loop resumes at the offset reached.
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0)
            std::abort();
        done += size_t(n);
    }
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

}  // namespace kvfuzz
