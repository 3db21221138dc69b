#pragma once

#include "midi/MidiPieceParser.h"

#include <vector>

/**
    Turns the pieces handed to one output into Universal MIDI Packets on the MIDI 1.0 protocol, as
    an event list for MIDISendEventList carries them, keeping the place of each byte across
    pieces: one SysEx sent in several pieces stays one SysEx at the device.

    A SysEx goes as 7-bit SysEx packets (message type 3, group 0, two words each, up to six data
    bytes): "start" in the first piece, "continue" in every piece between, "end" only where the F7
    is, "complete" for a SysEx that begins and ends in one packet. A piece ends where its bytes
    end, in the middle of a packet if so (a packet with fewer than six bytes), and the next piece
    goes on with a "continue" packet: nothing is held back from one piece to the next. An F0 that
    is the last byte of a piece is a "start" packet with no bytes; an F7 alone at the head of a
    piece is an "end" packet with no bytes.

    Whole messages that are not SysEx go as one-word packets: channel voice messages as type 2,
    system common and real-time ones as type 1. A real-time byte inside a SysEx goes as its own
    packet between the SysEx packets, in its place.

    What the packer refuses (PackPiece returns false and appends nothing) is what MidiPieceParser
    refuses. An F0 at the head of a piece begins a new SysEx with a "start" packet even while one
    is open, so a new update after an aborted one goes out whole with no call of Reset(); the
    output may also call Reset() when it is reopened.
*/
class CoreMidiSysexPacker
{
public:
    /** Appends the packets that carry the piece's bytes to words, one packet after the other
        (values in the host's order, as MIDIEventListAdd takes them), and returns true; or returns
        false and appends nothing when the piece cannot pass unchanged. */
    bool PackPiece (const juce::uint8* data, size_t size, std::vector<juce::uint32>& words);

    /** Forgets a SysEx that is open. */
    void Reset() noexcept { mParser.Reset(); }

    /** Whether a SysEx began in an earlier piece and has not ended. */
    bool IsInSysex() const noexcept { return mParser.IsInSysex(); }

    /** The words of the packet that begins with this word, by its message type (1 for types 0 to
        2, 2 for types 3 and 4, and so on): the word count to hand MIDIEventListAdd per packet. */
    static int GetPacketWordCount (juce::uint32 firstWord) noexcept;

    /** Bytes enough for an event list that holds these packets, each added on its own: the list's
        protocol and packet count (two 32-bit values), then per packet its time stamp (64 bits),
        word count (32 bits) and words. */
    static size_t GetEventListSize (const std::vector<juce::uint32>& words) noexcept;

    /** The SysEx packets' status, bits 20 to 23 of the first word. */
    enum SysexStatus
    {
        Complete = 0,
        Start = 1,
        Continue = 2,
        End = 3
    };

    static constexpr int smMaxSysexBytesPerPacket = 6;

private:
    MidiPieceParser mParser;
    std::vector<MidiPieceParser::Segment> mSegments;
};
