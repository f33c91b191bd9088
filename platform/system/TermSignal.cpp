/*
 * Turns SIGTERM and SIGINT into a Qt signal by way of a socket pair. The handler writes the signal
 * number as one byte to the write end. A QSocketNotifier on the read end wakes the event loop, and
 * OnReadable reads the byte and emits terminateRequested. The global write descriptor is the only
 * state the handler and the object share.
 */
#include "platform/system/TermSignal.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
// -1 while no object exists; the handler then drops the signal.
volatile sig_atomic_t g_writeFd = -1;
struct sigaction g_previous[2];

void OnSignal(int sig)
{
    const int fd = g_writeFd;
    if (fd < 0)
        return;
    const unsigned char byte = static_cast<unsigned char>(sig);
    const ssize_t ignored = ::write(fd, &byte, 1);
    (void)ignored;
}

}  // namespace

TermSignalNotifier::TermSignalNotifier(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0)
        return;
    ::fcntl(fds_[1], F_SETFL, ::fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TermSignalNotifier::OnReadable);
    // Set before the handlers are installed, so the first signal already finds a descriptor.
    g_writeFd = fds_[1];
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
}

TermSignalNotifier::~TermSignalNotifier()
{
    if (fds_[0] < 0)
        return;
    // The old handlers come back before the descriptor is cleared and closed, so no handler writes
    // to a closed descriptor.
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeFd = -1;
    notifier_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void TermSignalNotifier::OnReadable()
{
    unsigned char byte = 0;
    // One byte per call; any bytes left keep the read end readable, so each is read on a later
    // activation.
    if (::read(fds_[0], &byte, 1) == 1)
        emit terminateRequested(int(byte));
}

}  // namespace platform
