#pragma once

#include "midi/MidiByteStreamJoiner.h"
#include "midi/coremidi/CoreMidiEventListReader.h"

#include <vector>

/**
    Turns what CoreMIDI hands an input port into complete messages: either the packets of event
    lists (Universal MIDI Packets on the MIDI 1.0 protocol: 7-bit SysEx, system and channel voice
    packets) or the packets of packet lists (bytes). A SysEx that comes in several packets, of one
    list or of several, is joined into one message; real-time messages pass as messages of their
    own, also in the middle of a SysEx; a status byte ends a cut SysEx, which is handed on as far
    as it came, without F7 (as MidiByteStreamJoiner does for every platform).

    A malformed event packet (see CoreMidiEventListReader) is left out and counted; a SysEx in
    progress is handed on as it stands, as when parts were lost. One joiner per input, called on
    that input's thread.
*/
class CoreMidiInputJoiner
{
public:
    /** Adds the words of one event packet (MIDIEventPacket's words, whole Universal MIDI Packets)
        and appends the messages they complete to messages, in order. */
    void AddEventWords (const juce::uint32* words, size_t numWords, double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** Adds the bytes of one MIDIPacket and appends the messages they complete to messages. */
    void AddPacketBytes (const juce::uint8* data, size_t size, double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** Forgets what is in progress without handing it on. */
    void Reset() noexcept;

    /** Bytes dropped because they belonged to no message. */
    juce::int64 GetNumberOfDroppedBytes() const noexcept { return mJoiner.GetNumberOfDroppedBytes(); }

    /** Event packets left out as malformed. */
    juce::int64 GetNumberOfMalformedPackets() const noexcept { return mReader.GetNumberOfMalformedPackets(); }

private:
    CoreMidiEventListReader mReader;
    MidiByteStreamJoiner mJoiner;
    std::vector<juce::uint8> mBytes;
};
