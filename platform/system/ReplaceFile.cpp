#include "platform/system/ReplaceFile.h"

#include "platform/system/CloseDescriptor.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Closes the descriptor on a thread of its own; false when no thread could start.
bool CloseLater(int fd)
{
    try {
        std::thread([fd] { CloseDescriptor(fd); }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

bool ReplaceFile(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // Never follows a link (the link itself is replaced) nor waits for a pipe's writer.
    const int held = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const bool renamed = std::rename(source.constData(), target.constData()) == 0;
    const int error = errno;
    if (held >= 0 && !(renamed && CloseLater(held)))
        CloseDescriptor(held);
    errno = error;
    return renamed;
}

}  // namespace platform
