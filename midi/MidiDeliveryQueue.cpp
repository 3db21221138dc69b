#include "midi/MidiDeliveryQueue.h"

MidiDeliveryQueue::MidiDeliveryQueue (const juce::String& name, MidiPlatform::Input& source, MidiPlatform::InputCallback* callback)
    : juce::Thread (name),
      mSource (source),
      mCallback (callback)
{
}

MidiDeliveryQueue::~MidiDeliveryQueue()
{
    Stop();
}

void MidiDeliveryQueue::Push (const juce::MidiMessage& message)
{
    {
        const juce::ScopedLock sl (mQueueLock);
        mQueue.push_back (message);
    }

    notify();
}

void MidiDeliveryQueue::Start()
{
    if (! isThreadRunning())
        startThread();
}

void MidiDeliveryQueue::Stop()
{
    if (juce::Thread::getCurrentThreadId() == getThreadId())
        signalThreadShouldExit();
    else
        stopThread (-1);
}

void MidiDeliveryQueue::run()
{
    while (! threadShouldExit())
    {
        juce::MidiMessage message;
        bool haveOne = false;

        {
            const juce::ScopedLock sl (mQueueLock);

            if (! mQueue.empty())
            {
                message = std::move (mQueue.front());
                mQueue.pop_front();
                haveOne = true;
            }
        }

        if (haveOne)
            mCallback->handleIncomingMidiMessage (&mSource, message);
        else
            wait (-1);
    }
}
