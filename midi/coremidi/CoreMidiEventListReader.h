#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    Turns Universal MIDI Packets on the MIDI 1.0 protocol back into a MIDI 1.0 byte stream, as
    CoreMIDI hands an event list to a byte-stream device: a SysEx as exactly the bytes between and
    including its F0 and F7, channel voice packets (type 2) and system packets (type 1) as their
    messages' bytes. It keeps account of a SysEx open from one call to the next.

    Utility packets (type 0) carry no MIDI and give nothing. A "start" or "complete" packet while a
    SysEx is open gives its F0 as a byte stream would carry it: the open SysEx is left without F7.

    A malformed packet gives nothing: a "continue" or "end" with no SysEx open, a byte count above
    six, a data byte with its top bit set, a system packet whose status is no system message (F0,
    F7, undefined ones), a channel packet whose status is none, a packet cut short at the end of the
    words, a message type that is not MIDI 1.0 (3 and above but 3 itself). It is counted, and a
    SysEx open is forgotten, so that what follows cannot join it.
*/
class CoreMidiEventListReader
{
public:
    /** Appends the bytes of the packets in words (whole packets, one after the other) to bytes;
        false when one of them was malformed, whose bytes are left out. */
    bool Read (const juce::uint32* words, size_t numWords, std::vector<juce::uint8>& bytes);

    /** Forgets a SysEx that is open. */
    void Reset() noexcept { mInSysex = false; }

    /** Whether a SysEx has started and not ended. */
    bool IsInSysex() const noexcept { return mInSysex; }

    /** Packets left out as malformed since the reader was made. */
    juce::int64 GetNumberOfMalformedPackets() const noexcept { return mNumberOfMalformedPackets; }

private:
    bool ReadPacket (const juce::uint32* words, int numWords, std::vector<juce::uint8>& bytes);

    bool mInSysex = false;
    juce::int64 mNumberOfMalformedPackets = 0;
};
