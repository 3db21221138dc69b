#pragma once

#include "midi/MidiPlatform.h"

#include <juce_events/juce_events.h>

#include <atomic>

/** Takes the message-manager lock in every delivery, as the controller does; while the test holds
    the message thread the delivery waits, until the input's Stop makes it give up. */
class LockWaitingCallback : public MidiPlatform::InputCallback
{
public:
    void handleIncomingMidiMessage (MidiPlatform::Input*, const juce::MidiMessage&) override
    {
        mWaiting = true;
        const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());
        mGotLock = lock.lockWasGained();
        mWaiting = false;
    }

    /** Whether a delivery is waiting for the lock now. */
    bool IsWaiting() const { return mWaiting; }

    /** Whether one came to wait within timeoutMs. */
    bool WaitUntilWaiting (int timeoutMs = 5000) const
    {
        for (int waited = 0; waited < timeoutMs && ! mWaiting; waited += 10)
            juce::Thread::sleep (10);

        return mWaiting;
    }

    bool GotLock() const { return mGotLock; }

private:
    std::atomic<bool> mWaiting { false }, mGotLock { false };
};
