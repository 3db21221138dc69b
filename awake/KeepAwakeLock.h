#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The seam between the controller and what keeps the computer awake and the program's timers
    precise while an update runs: from the update's first piece until its end the device is without
    valid firmware, and a computer that sleeps, or a system that slows a hidden program's 6 ms
    timer, would stall it.

    Rules every implementation keeps:
    - Acquire and Release are called on the message thread; Acquire returns within a bound of about
      half a second for each of the system's services it asks, also when one does not answer;
    - what the system refuses or does not have is left out, silently: the update goes on as it
      would without the lock, and nothing is shown;
    - Acquire while held and Release while not held do nothing;
    - destroying a held lock releases it.
*/
class KeepAwakeLock
{
public:
    virtual ~KeepAwakeLock() = default;

    /** Keeps the computer from sleeping and the program's timers from slowing, until Release. */
    virtual void Acquire() = 0;

    /** Lets the computer sleep again, as it would have without the lock. */
    virtual void Release() = 0;

    /** What the system granted, in words, for a log: "nothing" when it granted nothing or the
        lock is not held. */
    virtual juce::String Describe() const = 0;

    /** What the lock tells the system it is for, where the system shows it. */
    static const char* const smReason;

    /** The lock this system has, for the program of that name; one that does nothing where the
        system has none of ours. */
    static std::unique_ptr<KeepAwakeLock> CreateDefault (const juce::String& who);

    /** A lock that keeps nothing awake, for an owner that was given none. */
    static std::unique_ptr<KeepAwakeLock> CreateInert();
};
