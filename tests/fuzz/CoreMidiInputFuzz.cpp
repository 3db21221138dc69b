// What CoreMIDI hands an input, event packets or byte packets, joined into messages by the
// CoreMIDI input's joiner; and pieces as an output hands them over, packed for event lists and
// laid into packet lists. Nothing may crash; every message handed on must be one a receiver can
// trust (a SysEx: F0 first, data bytes only, F7 last if at all; any other: one whole message);
// a SysEx that arrives whole, however it was cut into packets, must come out as exactly that one
// message; and a piece the packer takes must read back as exactly its bytes, and be taken by the
// grouper too, whose sends a packer of their own takes in turn.

#include "midi/coremidi/CoreMidiEventListReader.h"
#include "midi/coremidi/CoreMidiInputJoiner.h"
#include "midi/coremidi/CoreMidiPacketListBuilder.h"
#include "midi/coremidi/CoreMidiSysexGrouper.h"
#include "midi/coremidi/CoreMidiSysexPacker.h"
#include "tests/fuzz/FuzzChecks.h"

#include <cstdint>
#include <vector>

namespace
{
/** One output's packer, and the reader that must give back each piece it packs. */
struct Output
{
    bool Pack (const juce::uint8* piece, size_t length)
    {
        words.clear();

        if (! packer.PackPiece (piece, length, words))
        {
            Check (words.empty());
            return false;
        }

        read.clear();
        Check (reader.Read (words.data(), words.size(), read));
        Check (read.size() == length && std::equal (read.begin(), read.end(), piece));
        return true;
    }

    CoreMidiSysexPacker packer;
    CoreMidiEventListReader reader;
    std::vector<juce::uint32> words;
    std::vector<juce::uint8> read;
};

/** Cut lengths from a seed, 1 to most. */
struct Cutter
{
    unsigned int state;

    size_t Next (size_t most)
    {
        state = state * 1103515245u + 12345u;
        return 1 + (state >> 16) % most;
    }
};

// A whole SysEx of the input's data bytes, cut anyhow into the sender's pieces and those into
// packets: one message, unchanged.
void WholeSysex (bool asEvents, const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return;

    const auto sysex = MakeWholeSysex (data, size);

    Cutter cut { data[0] };
    Output output;
    CoreMidiInputJoiner joiner;
    juce::Array<juce::MidiMessage> messages;
    const auto& words = output.words;

    for (size_t offset = 0; offset < sysex.size();)
    {
        const auto length = juce::jmin (sysex.size() - offset, cut.Next (600));
        const auto* piece = sysex.data() + offset;
        offset += length;

        if (! asEvents)
        {
            joiner.AddPacketBytes (piece, length, 0.0, messages);
            continue;
        }

        Check (output.Pack (piece, length));

        // The packets of one piece in event packets of any number of whole packets.
        for (size_t i = 0; i < words.size();)
        {
            auto count = (size_t) 0;

            for (auto packets = cut.Next (8); packets > 0 && i + count < words.size(); --packets)
                count += (size_t) CoreMidiSysexPacker::GetPacketWordCount (words[i + count]);

            joiner.AddEventWords (words.data() + i, count, 0.0, messages);
            i += count;
        }
    }

    CheckOneMessage (messages, sysex);
}

// Any packets, event or byte, and any pieces through the packer, one after the other.
void AnyInput (const std::uint8_t* data, size_t size)
{
    CoreMidiInputJoiner joiner;
    Output output;
    CoreMidiPacketListBuilder builder;
    CoreMidiSysexGrouper grouper;
    Output grouped;
    std::vector<juce::uint8> send;
    juce::Array<juce::MidiMessage> messages;
    std::vector<juce::uint32> words;
    std::vector<CoreMidiPacketListBuilder::Span> spans;
    size_t i = 0;

    while (i < size)
    {
        const auto kind = data[i++] % 4;
        const auto length = i < size ? (size_t) data[i++] : 0;
        const auto available = juce::jmin (length, size - i);
        const auto* bytes = data + i;
        i += available;

        switch (kind)
        {
            case 0:
            {
                words.clear();

                for (size_t j = 0; j + 4 <= available; j += 4)
                    words.push_back ((juce::uint32) bytes[j] << 24 | (juce::uint32) bytes[j + 1] << 16 | (juce::uint32) bytes[j + 2] << 8 | bytes[j + 3]);

                joiner.AddEventWords (words.data(), words.size(), 0.0, messages);
                break;
            }
            case 1:
                joiner.AddPacketBytes (bytes, available, 0.0, messages);
                break;
            case 2:
            {
                // A piece an output is handed: the packer and the builder agree on taking it, and
                // what the packer takes reads back as exactly the piece.
                spans.clear();
                const auto packed = output.Pack (bytes, available);
                Check (builder.BuildPiece (bytes, available, spans) == packed);
                Check (packed || spans.empty());
                Check (grouper.TakePiece (bytes, available, send) == packed);

                if (packed)
                    Check (grouped.Pack (send.data(), send.size()));

                if (packed)
                {
                    size_t next = 0;

                    for (const auto& span : spans)
                    {
                        Check (span.offset == next && span.size > 0 && span.size <= CoreMidiPacketListBuilder::smMaxPacketDataSize);
                        next += span.size;
                    }

                    Check (next == available);
                    joiner.AddEventWords (output.words.data(), output.words.size(), 0.0, messages);
                }

                break;
            }
            default:
                joiner.Reset();
                break;
        }

        CheckMessages (messages);
        messages.clearQuick();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    // The first byte chooses: a whole SysEx cut anyhow, as event or byte packets, or anything.
    switch (data[0] % 3)
    {
        case 0:
            WholeSysex (true, data + 1, size - 1);
            break;
        case 1:
            WholeSysex (false, data + 1, size - 1);
            break;
        default:
            AnyInput (data + 1, size - 1);
            break;
    }

    return 0;
}
