#pragma once
// Closing a file descriptor by the system call itself. Not close(): Qt WebEngine's library
// exports one of its own, which the linker would bind the call to, bringing that library into
// programs that have no use for it. Nor close_range(), which kernels before 5.9 lack.
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

inline int CloseDescriptor(int fd)
{
    return int(::syscall(SYS_close, fd));
}

}  // namespace platform
