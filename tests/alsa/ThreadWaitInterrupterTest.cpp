#include "midi/alsa/ThreadWaitInterrupter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace
{
/** Waits in the kernel on a pipe nobody writes to, as a close waits for a stalled device's
    drain; the time it took, and whether it was interrupted. */
struct PipeWait
{
    PipeWait() { EXPECT_EQ (pipe (fds), 0); }

    ~PipeWait()
    {
        close (fds[0]);
        close (fds[1]);
    }

    bool Wait (int timeoutMs, double& tookMs)
    {
        pollfd waited { fds[0], POLLIN, 0 };
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = poll (&waited, 1, timeoutMs);
        const auto error = errno;
        tookMs = juce::Time::getMillisecondCounterHiRes() - start;
        return result < 0 && error == EINTR;
    }

    int fds[2] {};
};
} // namespace

TEST (ThreadWaitInterrupter, EndsALongWaitAfterItsDelayAndNothingOnceGone)
{
    PipeWait pipe;
    double tookMs = 0.0;

    {
        const ThreadWaitInterrupter interrupter (100);
        ASSERT_TRUE (interrupter.IsArmed());

        // A wait begun after the delay is found by the next signal.
        EXPECT_TRUE (pipe.Wait (10000, tookMs));
        EXPECT_GE (tookMs, 99.0);
        EXPECT_LT (tookMs, 2000.0);

        EXPECT_TRUE (pipe.Wait (10000, tookMs));
        EXPECT_LT (tookMs, 1000.0);
    }

    // Gone: a wait runs its course, and no late signal ends the program.
    EXPECT_FALSE (pipe.Wait (300, tookMs));
    EXPECT_GE (tookMs, 299.0);
}

TEST (ThreadWaitInterrupter, SignalsOnlyItsOwnThread)
{
    const ThreadWaitInterrupter interrupter (1);
    PipeWait pipe;
    bool interrupted = true;
    double tookMs = 0.0;

    std::thread other ([&]
                       { interrupted = pipe.Wait (300, tookMs); });
    other.join();

    EXPECT_FALSE (interrupted);
    EXPECT_GE (tookMs, 299.0);
}
