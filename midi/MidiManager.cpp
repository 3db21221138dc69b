#include "midi/MidiManager.h"

#include <juce_events/juce_events.h>

#include <exception>

MidiManager::MidiManager()
    : MidiManager (MidiPlatform::CreateDefault())
{
}

MidiManager::MidiManager (std::unique_ptr<MidiPlatform> platform)
    : mPlatform (std::move (platform))
{
    jassert (mPlatform != nullptr);
}

MidiManager::~MidiManager()
{
    // Inputs first: once they are stopped no message reaches the manager any more.
    {
        const juce::ScopedLock stopping (mInputStopLock);
        juce::OwnedArray<MidiPlatform::Input> inputs;

        {
            const juce::ScopedLock sl (mLock);
            inputs.swapWith (mMidiInputs);
        }

        for (auto* input : inputs)
            input->Stop();
    }

    {
        const juce::ScopedLock sl (mLock);

        for (auto& entry : mMidiOutputs)
            delete entry.second;

        mMidiOutputs.clear();
    }

    // Someone calling handleIncomingMidiMessage directly from a thread of its own.
    WaitForDeliveries (nullptr);

    const juce::ScopedLock sl (mListenerLock);
    mListeners.clear();
}

bool MidiManager::HasMidiInputDevice (const juce::String& name) const
{
    return mPlatform->GetInputDeviceNames().contains (name);
}

bool MidiManager::HasMidiOutputDevice (const juce::String& name) const
{
    return mPlatform->GetOutputDeviceNames().contains (name);
}

bool MidiManager::MidiInputDeviceIsOpen (const juce::String& name) const
{
    const juce::ScopedLock sl (mLock);

    for (auto* input : mMidiInputs)
        if (input->GetName() == name)
            return true;

    return false;
}

bool MidiManager::MidiOutputDeviceIsOpen (const juce::String& name) const
{
    const juce::ScopedLock sl (mLock);

    for (auto& entry : mMidiOutputs)
        if (entry.first == name)
            return true;

    return false;
}

void MidiManager::AddMidiInputDevice (const juce::String& name)
{
    if (MidiInputDeviceIsOpen (name))
        return;

    const auto names = mPlatform->GetInputDeviceNames();

    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] != name)
            continue;

        try
        {
            juce::Thread::sleep (50);
            AddMidiInputDevice (name, mPlatform->OpenInputDevice (i, this).release());
        }
        catch (const std::exception&)
        {
        }
    }
}

void MidiManager::AddMidiInputDevice (const juce::String&, MidiPlatform::Input* input)
{
    if (input == nullptr)
        return;

    const juce::ScopedLock sl (mLock);
    mMidiInputs.add (input);
    input->Start();
}

void MidiManager::AddMidiOutputDevice (const juce::String& name)
{
    if (MidiOutputDeviceIsOpen (name))
        return;

    const auto names = mPlatform->GetOutputDeviceNames();

    for (int i = 0; i < names.size(); ++i)
        if (names[i] == name)
            if (auto output = mPlatform->OpenOutputDevice (i))
                AddMidiOutputDevice (name, output.release());
}

void MidiManager::AddMidiOutputDevice (const juce::String& name, MidiPlatform::Output* output)
{
    jassert (output != nullptr);

    const juce::ScopedLock sl (mLock);
    mMidiOutputs.add ({ name, output });
}

void MidiManager::RemoveMidiInputDevice (const juce::String& name)
{
#if JUCE_DEBUG
    {
        // An input cannot be closed from a delivery thread: it would wait for itself.
        const juce::ScopedLock sl (mListenerLock);

        for (auto& delivery : mDeliveries)
            jassert (delivery.thread != juce::Thread::getCurrentThreadId());
    }
#endif

    const juce::ScopedLock stopping (mInputStopLock);
    juce::OwnedArray<MidiPlatform::Input> closing;

    {
        const juce::ScopedLock sl (mLock);

        for (int i = mMidiInputs.size(); --i >= 0;)
            if (mMidiInputs.getUnchecked (i)->GetName() == name)
                closing.insert (0, mMidiInputs.removeAndReturn (i));
    }

    // Stopped outside mLock: a listener may send while its delivery finishes.
    for (auto* input : closing)
        input->Stop();
}

void MidiManager::RemoveMidiOutputDevice (const juce::String& name)
{
    const juce::ScopedLock sl (mLock);

    for (int i = mMidiOutputs.size(); --i >= 0;)
    {
        if (mMidiOutputs.getReference (i).first == name)
        {
            delete mMidiOutputs.getReference (i).second;
            mMidiOutputs.remove (i);
        }
    }
}

MidiPlatform::SendResult MidiManager::SendMidiMessage (const juce::String& name, const juce::MidiMessage& message)
{
    return ForEachOutput (name, [&message] (MidiPlatform::Output& output)
                          { return output.SendMessageNow (message); });
}

MidiPlatform::SendResult MidiManager::HasMidiOutputDrained (const juce::String& name)
{
    return ForEachOutput (name, [] (MidiPlatform::Output& output)
                          { return output.HasDrained(); });
}

MidiPlatform::SendResult MidiManager::ForEachOutput (const juce::String& name, const std::function<MidiPlatform::SendResult (MidiPlatform::Output&)>& action)
{
    using SendResult = MidiPlatform::SendResult;
    const juce::ScopedLock sl (mLock);

    bool sentSomewhere = false;
    auto result = SendResult::Sent;

    for (auto& entry : mMidiOutputs)
    {
        if (entry.first == name)
        {
            sentSomewhere = true;
            const auto taken = action (*entry.second);

            // A failure outweighs a "not yet": the message can no longer reach every output whole.
            if (taken == SendResult::Failed || (taken == SendResult::NotYet && result == SendResult::Sent))
                result = taken;
        }
    }

    return sentSomewhere ? result : SendResult::Failed;
}

juce::StringArray MidiManager::GetOtherWriters (const juce::String& name) const
{
    const auto names = mPlatform->GetOutputDeviceNames();
    juce::StringArray writers;

    for (int i = 0; i < names.size(); ++i)
        if (names[i] == name)
            for (const auto& writer : mPlatform->GetOtherWriters (i))
                writers.addIfNotAlreadyThere (writer);

    return writers;
}

void MidiManager::addListener (Listener* listener)
{
    const juce::ScopedLock sl (mListenerLock);

    if (listener != nullptr)
        mListeners.add (listener);
}

void MidiManager::RemoveListener (Listener* listener)
{
    bool deliveringElsewhere = false;

    {
        const juce::ScopedLock sl (mListenerLock);

        const int index = mListeners.getListeners().indexOf (listener);

        if (index < 0)
            return;

        mListeners.remove (listener);

        for (auto* position : mFanOutPositions)
            if (index < *position)
                --*position;

        deliveringElsewhere = IsDeliveringOnOtherThread (listener);
    }

    if (! deliveringElsewhere)
        return;

    // On the message thread the delivery may be waiting for this very thread: stopping the
    // inputs makes such a wait give up. Elsewhere the delivery finishes by itself.
    if (juce::MessageManager::existsAndIsCurrentThread())
        StopAndRestartInputs();

    WaitForDeliveries (listener);
}

void MidiManager::handleIncomingMidiMessage (MidiPlatform::Input* source, const juce::MidiMessage& message)
{
    const auto thisThread = juce::Thread::getCurrentThreadId();
    int position;

    {
        const juce::ScopedLock sl (mListenerLock);
        position = mListeners.size();
        mFanOutPositions.add (&position);
    }

    for (;;)
    {
        Listener* listener;

        {
            const juce::ScopedLock sl (mListenerLock);
            const auto& listeners = mListeners.getListeners();
            position = juce::jmin (position - 1, listeners.size() - 1);

            if (position < 0)
            {
                mFanOutPositions.removeFirstMatchingValue (&position);
                return;
            }

            listener = listeners.getUnchecked (position);
            mDeliveries.add ({ listener, thisThread });
        }

        listener->IncomingMidiMessage (source, message);

        {
            const juce::ScopedLock sl (mListenerLock);

            for (int i = 0; i < mDeliveries.size(); ++i)
            {
                if (mDeliveries.getReference (i).listener == listener && mDeliveries.getReference (i).thread == thisThread)
                {
                    mDeliveries.remove (i);
                    break;
                }
            }
        }

        mDeliveryEnded.signal();
    }
}

bool MidiManager::IsDeliveringOnOtherThread (Listener* listener) const
{
    const juce::ScopedLock sl (mListenerLock);
    const auto thisThread = juce::Thread::getCurrentThreadId();

    for (auto& delivery : mDeliveries)
        if ((listener == nullptr || delivery.listener == listener) && delivery.thread != thisThread)
            return true;

    return false;
}

void MidiManager::WaitForDeliveries (Listener* listener) const
{
    while (IsDeliveringOnOtherThread (listener))
        mDeliveryEnded.wait (1);
}

void MidiManager::StopAndRestartInputs()
{
    const juce::ScopedLock stopping (mInputStopLock);
    juce::Array<MidiPlatform::Input*> inputs;

    {
        const juce::ScopedLock sl (mLock);
        inputs.addArray (mMidiInputs);
    }

    for (auto* input : inputs)
        input->Stop();

    for (auto* input : inputs)
        input->Start();
}
