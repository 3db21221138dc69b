/*
 * Splits a piece into segments and appends to the caller's vector either one word for a whole
 * message or two-word packets for a stretch of SysEx. Only the parser carries state from piece to
 * piece: each segment it yields says whether the SysEx opens or closes there, and the packets'
 * status follows from those two flags. The words can then be walked packet by packet, as the
 * sizing of the event list does, because a packet's first word gives its length.
 */
#include "midi/coremidi/CoreMidiSysexPacker.h"

namespace
{
constexpr juce::uint32 smSystemType = 0x1;
constexpr juce::uint32 smChannelVoiceType = 0x2;
constexpr juce::uint32 smSysex7Type = 0x3;

// Data bytes the message lacks stay zero, as does the group: 90 3C 40 gives 0x20903C40, and F8
// alone gives 0x10F80000.
juce::uint32 MessageWord (const juce::uint8* message, size_t size) noexcept
{
    const auto type = message[0] < 0xf0 ? smChannelVoiceType : smSystemType;
    auto word = (type << 28) | ((juce::uint32) message[0] << 16);

    if (size > 1)
        word |= (juce::uint32) message[1] << 8;

    if (size > 2)
        word |= (juce::uint32) message[2];

    return word;
}

// Needs a count from 0 to 6, as the copy goes into a six-byte buffer. Unused places stay zero and
// the count tells them from data: Start with 01 02 gives 0x30120102, then 0.
void AddSysexPacket (int status, const juce::uint8* bytes, int count, std::vector<juce::uint32>& words)
{
    juce::uint8 six[CoreMidiSysexPacker::smMaxSysexBytesPerPacket] {};
    std::copy (bytes, bytes + count, six);

    words.push_back ((smSysex7Type << 28) | ((juce::uint32) status << 20) | ((juce::uint32) count << 16)
                     | ((juce::uint32) six[0] << 8) | (juce::uint32) six[1]);
    words.push_back (((juce::uint32) six[2] << 24) | ((juce::uint32) six[3] << 16) | ((juce::uint32) six[4] << 8)
                     | (juce::uint32) six[5]);
}
} // namespace

bool CoreMidiSysexPacker::PackPiece (const juce::uint8* data, size_t size, std::vector<juce::uint32>& words)
{
    mSegments.clear();

    // Parsing comes before the first append, so a refused piece leaves words as it was.
    if (! mParser.Parse (data, size, mSegments))
        return false;

    for (const auto& segment : mSegments)
    {
        const auto* bytes = data + segment.offset;

        if (segment.kind == MidiPieceParser::Segment::Kind::Message)
        {
            words.push_back (MessageWord (bytes, segment.size));
            continue;
        }

        // The F0 and F7 are not carried as bytes: the packets' status says where the SysEx begins
        // and ends.
        const auto* first = bytes + (segment.opens ? 1 : 0);
        const auto count = (int) segment.size - (segment.opens ? 1 : 0) - (segment.closes ? 1 : 0);
        // Rounds up: 8 data bytes make 2 packets, of 6 and 2. With none the division gives 0, and
        // the minimum of 1 lets a lone F0 or F7 still go out as a packet.
        const auto packets = juce::jmax (1, (count + smMaxSysexBytesPerPacket - 1) / smMaxSysexBytesPerPacket);

        for (int i = 0; i < packets; ++i)
        {
            const auto isFirst = segment.opens && i == 0;
            const auto isLast = segment.closes && i == packets - 1;
            const auto status = isFirst ? (isLast ? Complete : Start) : (isLast ? End : Continue);
            const auto offset = i * smMaxSysexBytesPerPacket;
            AddSysexPacket (status, first + offset, juce::jmin (smMaxSysexBytesPerPacket, count - offset), words);
        }
    }

    return true;
}

int CoreMidiSysexPacker::GetPacketWordCount (juce::uint32 firstWord) noexcept
{
    // The Universal MIDI Packet's size by its message type, the top four bits.
    static constexpr int sizes[16] = { 1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4 };
    return sizes[firstWord >> 28];
}

size_t CoreMidiSysexPacker::GetEventListSize (const std::vector<juce::uint32>& words) noexcept
{
    constexpr size_t listHeader = 4 + 4; // protocol, numPackets
    constexpr size_t packetHeader = 8 + 4; // timeStamp, wordCount
    auto size = listHeader;

    // Steps by whole packets, so words has to begin at a packet's first word. One message and one
    // SysEx packet need 8 + (12 + 4) + (12 + 8) = 44 bytes.
    for (size_t i = 0; i < words.size(); i += (size_t) GetPacketWordCount (words[i]))
        size += packetHeader + sizeof (juce::uint32) * (size_t) GetPacketWordCount (words[i]);

    return size;
}
