#pragma once

#include "midi/MidiPieceParser.h"

#include <vector>

/**
    Lays the pieces handed to one output into the packets of a MIDIPacketList for MIDISend, one
    list per piece; the caller calls MIDIPacketListInit on a buffer of GetListSize() bytes and
    MIDIPacketListAdd once per span, in order.

    A packet holds what CoreMIDI lets it hold: a run of one SysEx and nothing else (a SysEx may go
    on over several packets and lists), or one whole message of another kind. A real-time byte
    inside a SysEx is a packet of its own between the SysEx's packets; a run longer than a packet's
    16-bit length goes on in the next packet. What it refuses is what MidiPieceParser refuses.

    The sizes follow CoreMIDI's published layout, packed to 4 bytes: the list's packet count
    (UInt32), then per packet its time stamp (UInt64), length (UInt16) and data, each packet
    starting on a 4-byte boundary on ARM.
*/
class CoreMidiPacketListBuilder
{
public:
    /** Where one packet's bytes lie in the piece. */
    struct Span
    {
        size_t offset;
        size_t size;
    };

    /** Appends the spans of the piece's packets, in order, covering the piece exactly, and returns
        true; or returns false and appends nothing when the piece cannot pass unchanged. */
    bool BuildPiece (const juce::uint8* data, size_t size, std::vector<Span>& spans);

    /** Forgets a SysEx that is open. */
    void Reset() noexcept { mParser.Reset(); }

    /** Bytes enough for a packet list that holds packets of these spans, for MIDIPacketListInit
        and as MIDIPacketListAdd's list size. */
    static size_t GetListSize (const std::vector<Span>& spans) noexcept;

    static constexpr size_t smListHeaderSize = 4;
    static constexpr size_t smPacketHeaderSize = 10;
    static constexpr size_t smMaxPacketDataSize = 65535;

private:
    MidiPieceParser mParser;
    std::vector<MidiPieceParser::Segment> mSegments;
};
