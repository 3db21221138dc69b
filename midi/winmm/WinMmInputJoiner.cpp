#include "midi/winmm/WinMmInputJoiner.h"

#include "midi/MidiPieceParser.h"

void WinMmInputJoiner::AddShortMessage (juce::uint32 packed, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    const juce::uint8 bytes[] = { (juce::uint8) (packed & 0xff), (juce::uint8) ((packed >> 8) & 0xff), (juce::uint8) ((packed >> 16) & 0xff) };

    // A status without a size of its own (F0, F7, undefined) carries no message here: its status
    // byte goes in alone, as the joiner takes it in a byte stream.
    const auto size = bytes[0] >= 0xf8 ? 1 : juce::jlimit (1, 3, MidiPieceParser::GetMessageSize (bytes[0]));
    mJoiner.AddBytes (bytes, (size_t) size, timeStamp, messages);
}

void WinMmInputJoiner::AddLongData (const juce::uint8* data, size_t size, double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    mJoiner.AddSysexBytes (data, size, timeStamp, messages);
}

void WinMmInputJoiner::Interrupt (double timeStamp, juce::Array<juce::MidiMessage>& messages)
{
    mJoiner.Interrupt (timeStamp, messages);
}
