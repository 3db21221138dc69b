/*
 * Brings both kinds of CoreMIDI input to one byte joiner: event words pass through the reader
 * first, packet bytes go straight in.
 */
#include "midi/coremidi/CoreMidiInputJoiner.h"

#include "midi/coremidi/CoreMidiSysexPacker.h"

void CoreMidiInputJoiner::AddEventWords (const juce::uint32* words, size_t numWords, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    size_t i = 0;

    // Packet by packet, so that a malformed one cuts a SysEx where it stands.
    while (i < numWords)
    {
        // A packet cut short by the end goes to the reader with fewer words than its first word
        // calls for, so it is refused there.
        const auto count = juce::jmin (numWords - i, (size_t) CoreMidiSysexPacker::GetPacketWordCount (words[i]));
        mBytes.clear();

        if (mReader.Read (words + i, count, mBytes))
            mJoiner.AddBytes (mBytes.data(), mBytes.size(), timeStamp, messages);
        else
            mJoiner.Interrupt (timeStamp, messages);

        i += count;
    }
}

void CoreMidiInputJoiner::AddPacketBytes (const juce::uint8* data, size_t size, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    mJoiner.AddBytes (data, size, timeStamp, messages);
}

void CoreMidiInputJoiner::Reset() noexcept
{
    mReader.Reset();
    mJoiner.Reset();
}
