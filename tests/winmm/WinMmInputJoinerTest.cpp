#include "midi/winmm/WinMmInputJoiner.h"

#include "tests/midi/MakeSysex.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

std::vector<Bytes> ToBytes (const juce::Array<juce::MidiMessage>& messages)
{
    std::vector<Bytes> out;

    for (const auto& m : messages)
        out.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());

    return out;
}
} // namespace

TEST (WinMmInputJoinerTest, ASysexInBuffersCutAnywhereIsOneMessageBesideTheRealTimeBytesBetween)
{
    const auto sysex = MakeSysex (300);

    for (size_t cut = 1; cut < sysex.size(); ++cut)
    {
        WinMmInputJoiner joiner;
        juce::Array<juce::MidiMessage> messages;
        joiner.AddLongData (sysex.data(), cut, 0.0, messages);
        joiner.AddShortMessage (0xf8, 0.0, messages);
        joiner.AddLongData (sysex.data() + cut, sysex.size() - cut, 0.0, messages);

        ASSERT_EQ (ToBytes (messages), (std::vector<Bytes> { { 0xf8 }, sysex })) << cut;
    }
}

TEST (WinMmInputJoinerTest, ShortMessagesAreUnpackedByTheirStatusAndEndACutSysex)
{
    struct Case
    {
        juce::uint32 packed;
        Bytes expected;
    };

    // The unused high bytes of the doubleword are never read as bytes of the message.
    const Case cases[] = {
        { 0x7f4090, { 0x90, 0x40, 0x7f } },
        { 0xff7f05c3, { 0xc3, 0x05 } },
        { 0x10f8, { 0xf8 } },
        { 0x3f02f2, { 0xf2, 0x02, 0x3f } },
        { 0x0ff6, { 0xf6 } },
    };

    for (const auto& c : cases)
    {
        WinMmInputJoiner joiner;
        juce::Array<juce::MidiMessage> messages;
        joiner.AddShortMessage (c.packed, 0.0, messages);
        EXPECT_EQ (ToBytes (messages), std::vector<Bytes> { c.expected }) << std::hex << c.packed;
    }

    // A note between the buffers of a SysEx ends it: handed on without F7, then the note; what
    // follows the note in the next buffer belongs to no message.
    const auto sysex = MakeSysex (40);
    WinMmInputJoiner joiner;
    juce::Array<juce::MidiMessage> messages;
    joiner.AddLongData (sysex.data(), 20, 0.0, messages);
    joiner.AddShortMessage (0x7f4090, 0.0, messages);
    joiner.AddLongData (sysex.data() + 20, 20, 0.0, messages);
    EXPECT_EQ (ToBytes (messages), (std::vector<Bytes> { Bytes (sysex.begin(), sysex.begin() + 20), { 0x90, 0x40, 0x7f } }));
    EXPECT_EQ (joiner.GetNumberOfDroppedBytes(), 20);

    // A driver's error cuts it too, and the next SysEx comes whole.
    messages.clearQuick();
    joiner.AddLongData (sysex.data(), 10, 0.0, messages);
    joiner.Interrupt (0.0, messages);
    joiner.AddLongData (sysex.data(), sysex.size(), 0.0, messages);
    EXPECT_EQ (ToBytes (messages), (std::vector<Bytes> { Bytes (sysex.begin(), sysex.begin() + 10), sysex }));
}
