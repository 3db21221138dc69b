#pragma once

#include "midi/MidiPlatform.h"

#include <functional>
#include <utility>

/**
    Opens and closes the device's MIDI ports by exact name, sends to a named output and passes every
    incoming message on to its listeners.

    No lock of the manager is held while a listener runs. RemoveListener, closing an input and the
    destructor return only when no delivery to what they release is in progress; a delivery that
    waits for the message-manager lock meanwhile is made to give up (its input is stopped, which
    signals its thread to exit) rather than waited for. They are not to be called from within a
    listener on an input's delivery thread, except RemoveListener, which then waits only for the
    other threads.
*/
class MidiManager : public MidiPlatform::InputCallback
{
public:
    class Listener
    {
    public:
        virtual ~Listener() {}

        /** Called on an input's delivery thread for every message that arrives. */
        virtual void IncomingMidiMessage (MidiPlatform::Input* source, const juce::MidiMessage& message) = 0;
    };

    /** A manager over the platform's own MIDI service. */
    MidiManager();

    /** A manager over the given platform (tests, rehearsal and the emulated edition). */
    explicit MidiManager (std::unique_ptr<MidiPlatform> platform);

    ~MidiManager() override;

    bool HasMidiInputDevice (const juce::String& name) const;
    bool HasMidiOutputDevice (const juce::String& name) const;
    bool MidiInputDeviceIsOpen (const juce::String& name) const;
    bool MidiOutputDeviceIsOpen (const juce::String& name) const;

    void AddMidiInputDevice (const juce::String& name);
    void AddMidiInputDevice (const juce::String& name, MidiPlatform::Input* input);
    void AddMidiOutputDevice (const juce::String& name);
    void AddMidiOutputDevice (const juce::String& name, MidiPlatform::Output* output);

    void RemoveMidiInputDevice (const juce::String& name);
    void RemoveMidiOutputDevice (const juce::String& name);

    /** Sends through every open output of that name. Sent when at least one was open under that
        name and every one of them took the bytes whole; NotYet when one of them could not take
        them yet; Failed when one failed or none was open. */
    MidiPlatform::SendResult SendMidiMessage (const juce::String& name, const juce::MidiMessage& message);

    /** Whether what was sent through the open outputs of that name has left for the device; the
        results combine as those of SendMidiMessage do. */
    MidiPlatform::SendResult HasMidiOutputDrained (const juce::String& name);

    /** The other programs writing to the output devices of that name, which keep the platform from
        sending to them; each named once. */
    juce::StringArray GetOtherWriters (const juce::String& name) const;

    void addListener (Listener* listener);

    /** Once this returns, the listener is not being called and will not be called again. */
    void RemoveListener (Listener* listener);

    void handleIncomingMidiMessage (MidiPlatform::Input* source, const juce::MidiMessage& message) override;

    MidiPlatform& GetPlatform() const noexcept { return *mPlatform; }

private:
    std::unique_ptr<MidiPlatform> mPlatform;
    juce::OwnedArray<MidiPlatform::Input> mMidiInputs;
    juce::Array<std::pair<juce::String, MidiPlatform::Output*>> mMidiOutputs;
    juce::ListenerList<Listener> mListeners;
    juce::CriticalSection mLock;

    // A delivery in progress: the listener being called and the thread calling it.
    struct Delivery
    {
        Listener* listener;
        juce::Thread::ThreadID thread;
    };

    MidiPlatform::SendResult ForEachOutput (const juce::String& name, const std::function<MidiPlatform::SendResult (MidiPlatform::Output&)>& action);
    bool IsDeliveringOnOtherThread (Listener* listener) const;
    void WaitForDeliveries (Listener* listener) const;
    void StopAndRestartInputs();

    // Guards mListeners, mDeliveries and mFanOutPositions; held only for moments, never while a listener runs.
    juce::CriticalSection mListenerLock;
    juce::Array<Delivery> mDeliveries;

    // The position of each fan-out in progress, moved down when a listener below it is removed.
    juce::Array<int*> mFanOutPositions;
    mutable juce::WaitableEvent mDeliveryEnded;

    // Serialises the operations that stop inputs; never held by a delivery.
    juce::CriticalSection mInputStopLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiManager)
};
