#include "midi/coremidi/CoreMidiInputJoiner.h"
#include "midi/coremidi/CoreMidiSysexPacker.h"
#include "tests/coremidi/CoreMidiTestSupport.h"

#include <gtest/gtest.h>

using namespace CoreMidiTestSupport;

namespace
{
/** What CoreMIDI hands the read block or procedure: event packets (words) or packets (bytes). */
struct Input
{
    bool isWords;
    Words words;
    Bytes bytes;
};

Input W (Words words) { return { true, std::move (words), {} }; }
Input B (Bytes bytes) { return { false, {}, std::move (bytes) }; }

/** A SysEx as the device's driver hands it over as event packets: the packer's packets for it. */
Input Packed (const Bytes& sysex)
{
    CoreMidiSysexPacker packer;
    Words words;
    EXPECT_TRUE (packer.PackPiece (sysex.data(), sysex.size(), words));
    return W (words);
}
} // namespace

TEST (CoreMidiInputJoiner, JoinsSysexAcrossPacketsAndListsAndPassesTheRest)
{
    const auto reply = MakeSysex (35);
    const auto head = Slice (reply, 0, 10), tail = Slice (reply, 10, reply.size());
    const Bytes clock { 0xf8 }, note { 0x90, 0x3c, 0x40 }, off { 0x80, 0x3c, 0x00 };
    const Words noteWord { 0x20903c40 }, clockWord { 0x10f80000 };
    const auto start = Sysex7 (CoreMidiSysexPacker::Start, { 0x01, 0x02 });
    const auto end = Sysex7 (CoreMidiSysexPacker::End, { 0x03 });
    const Bytes joined { 0xf0, 0x01, 0x02, 0x03, 0xf7 };

    struct Row
    {
        const char* what;
        std::vector<Input> inputs;
        std::vector<Bytes> expected;
        juce::int64 dropped, malformed;
    };

    const Row rows[] = {
        { "an identity reply in one event packet", { Packed (reply) }, { reply }, 0, 0 },
        { "a SysEx over event packets of two lists", { W (start), W (end) }, { joined }, 0, 0 },
        { "a SysEx over byte packets of two lists", { B (head), B (tail) }, { reply }, 0, 0 },
        { "a SysEx over many byte packets", { B ({ 0xf0 }), B ({ 0x01, 0x02 }), B ({ 0x03 }), B ({ 0xf7 }) }, { joined }, 0, 0 },
        { "a clock inside, event packets", { W (Concatenate<Words> ({ start, clockWord, end })) }, { clock, joined }, 0, 0 },
        { "a clock inside, bytes", { B ({ 0xf0, 0x01, 0xf8, 0x02 }), B ({ 0xf8 }), B ({ 0x03, 0xf7 }) }, { clock, clock, joined }, 0, 0 },
        { "a note ends a cut SysEx, event packets", { W (Concatenate<Words> ({ start, noteWord })), W (end) }, { { 0xf0, 0x01, 0x02 }, note }, 0, 1 },
        { "a note ends a cut SysEx, bytes", { B (head), B (note), B (tail) }, { head, note }, (juce::int64) tail.size(), 0 },
        { "a new F0 ends a cut SysEx", { B (head), B (reply) }, { head, reply }, 0, 0 },
        { "messages in one byte packet and one event list", { B (Bytes { 0x90, 0x3c, 0x40, 0x80, 0x3c, 0x00 }), W ({ 0x20903c40, 0x20803c00 }) }, { note, off, note, off }, 0, 0 },
        { "a malformed event packet hands on what came", { W (Concatenate<Words> ({ start, Sysex7 (CoreMidiSysexPacker::Continue, { 1, 2, 3, 4, 5, 6, 7 }) })), W (end), W (noteWord) }, { { 0xf0, 0x01, 0x02 }, note }, 0, 2 },
        { "continue without a start", { W (end) }, {}, 0, 1 },
        { "data bytes with no status, and a stray F7", { B ({ 0x01, 0x02, 0xf7 }), B (note) }, { note }, 3, 0 },
        { "a message cut short is dropped by the next status", { B ({ 0x90, 0x3c }), B (reply) }, { reply }, 2, 0 },
        { "utility packets carry nothing", { W ({ 0x00000000, 0x00100010 }), Packed (reply) }, { reply }, 0, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        CoreMidiInputJoiner joiner;
        juce::Array<juce::MidiMessage> messages;

        for (const auto& input : row.inputs)
        {
            if (input.isWords)
                joiner.AddEventWords (input.words.data(), input.words.size(), 0.0, messages);
            else
                joiner.AddPacketBytes (input.bytes.data(), input.bytes.size(), 0.0, messages);
        }

        std::vector<Bytes> got;

        for (const auto& message : messages)
            got.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());

        EXPECT_EQ (got, row.expected);
        EXPECT_EQ (joiner.GetNumberOfDroppedBytes(), row.dropped);
        EXPECT_EQ (joiner.GetNumberOfMalformedPackets(), row.malformed);
    }
}

TEST (CoreMidiInputJoiner, OverlongSysexIsHandedOnInPartsAndResetForgetsOne)
{
    const auto huge = MakeSysex ((size_t) MidiByteStreamJoiner::smMaxSysexBytes + 1000);
    CoreMidiInputJoiner joiner;
    juce::Array<juce::MidiMessage> messages;

    for (const auto& packet : Cut (huge, 65535))
        joiner.AddPacketBytes (packet.data(), packet.size(), 0.0, messages);

    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[0].getRawDataSize(), MidiByteStreamJoiner::smMaxSysexBytes);
    EXPECT_EQ (messages[0].getRawDataSize() + messages[1].getRawDataSize(), (int) huge.size());
    EXPECT_EQ (messages[1].getRawData()[messages[1].getRawDataSize() - 1], 0xf7);

    const auto reply = MakeSysex (35);
    messages.clearQuick();
    joiner.AddPacketBytes (reply.data(), 10, 0.0, messages);
    joiner.Reset();
    joiner.AddPacketBytes (reply.data() + 10, reply.size() - 10, 0.0, messages);
    EXPECT_TRUE (messages.isEmpty());
}
