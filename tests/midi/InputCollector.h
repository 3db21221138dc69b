#pragma once

#include "midi/MidiPlatform.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Keeps the bytes of every message a platform's input delivers, for a test to wait for. */
class InputCollector : public MidiPlatform::InputCallback
{
public:
    using Bytes = std::vector<juce::uint8>;

    void handleIncomingMidiMessage (MidiPlatform::Input*, const juce::MidiMessage& message) override
    {
        const juce::ScopedLock sl (mLock);
        mMessages.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

    /** What has arrived once there are count messages, or when time is up. */
    std::vector<Bytes> WaitFor (size_t count, int timeoutMs = 5000) const
    {
        for (int waited = 0; waited < timeoutMs && Get().size() < count; waited += 5)
            juce::Thread::sleep (5);

        return Get();
    }

    std::vector<Bytes> Get() const
    {
        const juce::ScopedLock sl (mLock);
        return mMessages;
    }

private:
    juce::CriticalSection mLock;
    std::vector<Bytes> mMessages;
};
