#pragma once

#include <juce_core/juce_core.h>

#include <time.h>

/**
    While it exists, interrupts the waits of the thread that made it in the kernel, from delayMs
    on: a signal every smRepeatMs, whose handler does nothing, ends a wait that the kernel would
    let run for seconds, as the drain of a sound card's output on its close does (10 s for a
    device that takes nothing more). A call so interrupted returns early, as for any signal.

    Another thread is never signalled; a signal that some other part of the program handles is
    left alone (then nothing is interrupted).
*/
class ThreadWaitInterrupter
{
public:
    explicit ThreadWaitInterrupter (int delayMs);
    ~ThreadWaitInterrupter();

    /** Whether the signals will come. */
    bool IsArmed() const noexcept { return mArmed; }

    /** Often enough to find a wait soon after it began, between the calls of the thread. */
    static constexpr int smRepeatMs = 20;

private:
    timer_t mTimer {};
    bool mArmed = false;

    JUCE_DECLARE_NON_COPYABLE (ThreadWaitInterrupter)
};
