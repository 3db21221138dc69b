#pragma once

#include "midi/MidiPlatform.h"

/**
    The MIDI seam over JUCE's own MidiInput and MidiOutput, opened by device identifier.

    JUCE 7 cannot hand the device a piece of a SysEx that is not a complete message on its own:
    on Linux its ALSA output parses each send as a byte stream, and a middle piece of a split SysEx
    produced no event at all (the receiver got none of its bytes); on macOS 11 and later it converts
    every send to Universal MIDI Packets, which mangles such pieces. A firmware transfer through this
    platform therefore does not reach the device intact; the native ALSA sequencer platform replaces
    it on Linux. So its outputs send only what is one complete MIDI message on its own and refuse
    anything else whole: an update through it ends at its first piece, with nothing sent.
*/
class JuceMidiPlatform : public MidiPlatform
{
public:
    JuceMidiPlatform();
    ~JuceMidiPlatform() override;

    juce::StringArray GetInputDeviceNames() override;
    juce::StringArray GetOutputDeviceNames() override;
    std::unique_ptr<Input> OpenInputDevice (int index, InputCallback* callback) override;
    std::unique_ptr<Output> OpenOutputDevice (int index) override;

    /** Whether the message is one complete MIDI message, which JUCE's output hands on unchanged:
        a status byte and exactly its data bytes, or a SysEx from F0 to its F7. */
    static bool CanPass (const juce::MidiMessage& message);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiPlatform)
};
