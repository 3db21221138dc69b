#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/**
    Closes outputs whose close may wait a long time in the operating system, each on a thread of
    its own, so that the caller goes on at once: a sound card's output that still holds bytes for
    a device that has stopped taking them is drained by the kernel for up to 10 s when it closes.

    Each close names what it closes (the device's port); while it is under way that port is
    known to be closing, so that nothing opens it again and mixes new bytes with the old ones.

    The closer's destructor waits a short while for the closes under way, then lets them end on
    their own: a process on its way out is not kept waiting by a device that takes nothing.
*/
class MidiOutputCloser
{
public:
    explicit MidiOutputCloser (int waitOnDestructionMs = smWaitOnDestructionMs);
    ~MidiOutputCloser();

    /** Runs close on a thread of its own (on this one, if no thread can be started). */
    void Close (const juce::String& port, std::function<void()> close);

    /** Runs close on the caller's thread when it will not wait (so that the port can be opened
        again at once), else as Close does. */
    void CloseNowOrLater (const juce::String& port, bool willWait, std::function<void()> close);

    /** Whether a close of that port is under way: until it has ended, the port is not opened
        again. */
    bool IsClosing (const juce::String& port) const;

    /** Whether any close is under way: what a platform's IsClosingOutputs answers. */
    bool IsClosingAny() const { return GetNumClosing() > 0; }

    /** How many closes are under way. */
    int GetNumClosing() const;

    /** Waits until no close is under way, for at most timeoutMs; true when none is. */
    bool WaitUntilIdle (int timeoutMs) const;

    /** Long enough for an ordinary close to finish, short against the kernel's 10 s drain. */
    static constexpr int smWaitOnDestructionMs = 200;

private:
    struct State;

    std::shared_ptr<State> mState;
    const int mWaitOnDestructionMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputCloser)
};
