#pragma once

#include "midi/MidiByteStreamJoiner.h"

/**
    Turns what WinMM hands an input's callback into complete messages: short messages (MIM_DATA,
    one whole message packed into a doubleword, status first, as WinMM expands running status)
    and the filled part of long buffers (MIM_LONGDATA, SysEx bytes, a SysEx in as many buffers as
    the driver cut it into). A SysEx that spans buffers comes out as one message; real-time bytes
    pass as messages of their own, also between the buffers of a SysEx; any other status ends a
    SysEx in progress, which is handed on as far as it came, without F7 (as MidiByteStreamJoiner
    does for every platform). One joiner per input, called on the driver's callback thread.
*/
class WinMmInputJoiner
{
public:
    /** A short message, its first byte in the low-order byte of packed. */
    void AddShortMessage (juce::uint32 packed, double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** The dwBytesRecorded bytes of a long buffer. */
    void AddLongData (const juce::uint8* data, size_t size, double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** The driver reported a SysEx it could not pass whole (MIM_LONGERROR, MIM_ERROR): what is in
        progress is handed on as it stands. */
    void Interrupt (double timeStamp, juce::Array<juce::MidiMessage>& messages);

    /** Bytes dropped because they belonged to no message. */
    juce::int64 GetNumberOfDroppedBytes() const noexcept { return mJoiner.GetNumberOfDroppedBytes(); }

private:
    MidiByteStreamJoiner mJoiner;
};
