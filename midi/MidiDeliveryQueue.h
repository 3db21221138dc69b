#pragma once

#include "midi/MidiPlatform.h"

#include <juce_core/juce_core.h>

#include <deque>

/**
    Hands an input's messages to its callback on a juce::Thread of its own, in order.

    The inputs whose platform calls back on a thread that is no juce::Thread queue their messages
    here, so that stopping can make a delivery that waits for the message-manager lock give up.
    What arrives while the queue is stopped is kept and delivered once it is started again.
*/
class MidiDeliveryQueue : private juce::Thread
{
public:
    MidiDeliveryQueue (const juce::String& name, MidiPlatform::Input& source, MidiPlatform::InputCallback* callback);
    ~MidiDeliveryQueue() override;

    void Push (const juce::MidiMessage& message);
    void Start();

    /** Returns once no delivery is in progress; from the delivery itself it only asks it to end. */
    void Stop();

private:
    void run() override;

    MidiPlatform::Input& mSource;
    MidiPlatform::InputCallback* const mCallback;
    juce::CriticalSection mQueueLock;
    std::deque<juce::MidiMessage> mQueue;

    JUCE_DECLARE_NON_COPYABLE (MidiDeliveryQueue)
};
