#pragma once

#include "midi/MidiPlatform.h"

#include <utility>

/**
    Opens and closes the device's MIDI ports by exact name, sends to a named output and passes every
    incoming message on to its listeners.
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

    /** Sends through every open output of that name. True when at least one was open under that
        name and every one of them took the bytes whole; false when the message went nowhere. */
    bool SendMidiMessage (const juce::String& name, const juce::MidiMessage& message);

    void addListener (Listener* listener);
    void RemoveListener (Listener* listener);

    void handleIncomingMidiMessage (MidiPlatform::Input* source, const juce::MidiMessage& message) override;

    MidiPlatform& GetPlatform() const noexcept { return *mPlatform; }

private:
    std::unique_ptr<MidiPlatform> mPlatform;
    juce::OwnedArray<MidiPlatform::Input> mMidiInputs;
    juce::Array<std::pair<juce::String, MidiPlatform::Output*>> mMidiOutputs;
    juce::ListenerList<Listener> mListeners;
    juce::CriticalSection mLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiManager)
};
