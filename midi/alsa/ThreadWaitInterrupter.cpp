#include "midi/alsa/ThreadWaitInterrupter.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace
{
void Interrupted (int) {}

int GetSignal()
{
    return SIGRTMIN + 2;
}

// Installed once and kept: a signal still on its way after the timer has gone must not end the
// program, as a real-time signal does by default. Without SA_RESTART, so that the wait ends.
bool InstallHandler()
{
    static const bool installed = []
    {
        struct sigaction current = {};

        if (sigaction (GetSignal(), nullptr, &current) != 0)
            return false;

        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
            return false;

        struct sigaction action = {};
        action.sa_handler = Interrupted;
        sigemptyset (&action.sa_mask);
        return sigaction (GetSignal(), &action, nullptr) == 0;
    }();

    return installed;
}
} // namespace

ThreadWaitInterrupter::ThreadWaitInterrupter (int delayMs)
{
    if (! InstallHandler())
        return;

    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, GetSignal());
    pthread_sigmask (SIG_UNBLOCK, &signals, nullptr);

    struct sigevent event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = GetSignal();
    // The C library of this system names the thread's field only by its inner name.
    event._sigev_un._tid = gettid();

    if (timer_create (CLOCK_MONOTONIC, &event, &mTimer) != 0)
        return;

    const auto toTime = [] (int ms)
    {
        return timespec { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000L };
    };

    // A zero first expiry would disarm the timer.
    itimerspec when = {};
    when.it_value = toTime (juce::jmax (1, delayMs));
    when.it_interval = toTime (smRepeatMs);

    if (timer_settime (mTimer, 0, &when, nullptr) != 0)
    {
        timer_delete (mTimer);
        return;
    }

    mArmed = true;
}

ThreadWaitInterrupter::~ThreadWaitInterrupter()
{
    if (mArmed)
        timer_delete (mTimer);
}
