// The signals that end the application: each turns into one readable request on the pipe the
// message loop watches, and the previous handling returns when the watcher goes.

#include "hosts/standalone/QuitSignals.h"

#include <poll.h>
#include <signal.h>

#include <gtest/gtest.h>

namespace
{

using orvalund::QuitSignals;

bool readable(int fd)
{
    pollfd p { fd, POLLIN, 0 };
    // Generous: the signal is delivered before raise() returns on the raising thread.
    return ::poll(&p, 1, 60'000) == 1 && (p.revents & POLLIN) != 0;
}

bool handledByDefault(int signal)
{
    struct sigaction current
    {
    };
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

TEST(QuitSignals, EachSignalBecomesOneRequestAndTheDefaultReturnsAfterwards)
{
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(handledByDefault(signal));
        {
            QuitSignals signals;
            ASSERT_TRUE(signals.installed());
            EXPECT_FALSE(signals.takeRequest());

            // Two arrivals before the loop looks: one request, and the pipe is empty after it.
            ASSERT_EQ(::raise(signal), 0);
            ASSERT_EQ(::raise(signal), 0);
            ASSERT_TRUE(readable(signals.descriptor()));
            EXPECT_TRUE(signals.takeRequest());
            EXPECT_FALSE(signals.takeRequest());
        }
        EXPECT_TRUE(handledByDefault(signal));
    }
}

} // namespace
