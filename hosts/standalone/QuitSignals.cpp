#include "hosts/standalone/QuitSignals.h"

// Windows asks a program to end through its window; there the class installs nothing.
#ifdef _WIN32

namespace orvalund
{
QuitSignals::QuitSignals() = default;
QuitSignals::~QuitSignals() = default;
bool QuitSignals::takeRequest()
{
    return false;
}
} // namespace orvalund

#else

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace orvalund
{

namespace
{
constexpr int quitSignals[] = { SIGTERM, SIGINT, SIGHUP };

// Read by the handler, which may run on any thread at any moment: a lock-free atomic.
std::atomic<int> wakeDescriptor { -1 };
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction previous[sizeof quitSignals / sizeof quitSignals[0]];

extern "C" void onQuitSignal(int)
{
    // write() is async-signal-safe; errno belongs to the interrupted code. A full pipe already
    // holds a request, so a failed write loses nothing.
    const int savedErrno = errno;
    const int fd = wakeDescriptor.load(std::memory_order_relaxed);
    if (fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = fds[0];
    writeEnd = fds[1];
    wakeDescriptor.store(writeEnd);

    struct sigaction action
    {
    };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        ::sigaction(quitSignals[i], &action, &previous[i]);
}

QuitSignals::~QuitSignals()
{
    if (!installed())
        return;
    for (std::size_t i = 0; i < std::size(quitSignals); ++i)
        ::sigaction(quitSignals[i], &previous[i], nullptr);
    wakeDescriptor.store(-1);
    ::close(writeEnd);
    ::close(readEnd);
}

bool QuitSignals::takeRequest()
{
    if (!installed())
        return false;
    bool requested = false;
    char buffer[64];
    for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;)
        requested = true;
    return requested;
}

} // namespace orvalund

#endif
