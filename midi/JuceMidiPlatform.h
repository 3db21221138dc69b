#pragma once

#include "midi/MidiPlatform.h"

/**
    The MIDI seam over JUCE's own MidiInput and MidiOutput, opened by device identifier.

    JUCE 7 cannot hand the device a piece of a SysEx that is not a complete message on its own:
    on Linux its ALSA output parses each send as a byte stream, and a middle piece of a split SysEx
    produced no event at all (the receiver got none of its bytes); on macOS 11 and later it converts
    every send to Universal MIDI Packets, which mangles such pieces. A firmware transfer through this
    platform therefore does not reach the device intact; the native ALSA sequencer platform replaces
    it on Linux.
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

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiPlatform)
};
