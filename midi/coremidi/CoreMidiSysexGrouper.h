#pragma once

#include "midi/MidiPieceParser.h"

#include <vector>

/**
    Decides what one output hands CoreMIDI per send, so that a send never ends inside a group of
    three SysEx bytes: a USB MIDI 1.0 cable carries a SysEx three bytes per packet, and a class
    driver that is handed a send ending inside a group may send the one or two bytes over as a
    short packet of their own, which some devices drop. Linux's driver keeps a port's SysEx state
    from one write to the next, so its device only ever gets whole groups; this gives the same
    framing on macOS (the reports of such drops: docs/coremidi-platform.md).

    While a SysEx is open, the bytes of it handed over so far, counted from its F0, are kept a
    multiple of three: the one or two bytes over at the end of a piece are kept back and go in
    front of the next piece. The piece that holds the F7 goes whole, with what was kept. Anything
    after the first kept byte (a real-time byte inside the SysEx) is kept with it, in its place.

    The piece is judged as the sender cut it: a piece MidiPieceParser refuses gives nothing and
    leaves what is kept as it was. An F0 at the head of a piece begins anew, as the parser has it:
    what was kept of the abandoned SysEx is dropped, as is what Reset() finds kept.
*/
class CoreMidiSysexGrouper
{
public:
    /** Sets send to the bytes to hand over for this piece (possibly none, when all of it is kept)
        and returns true; or returns false and changes nothing when the piece cannot pass
        unchanged. */
    bool TakePiece (const juce::uint8* data, size_t size, std::vector<juce::uint8>& send);

    /** Drops what is kept and forgets a SysEx that is open. */
    void Reset() noexcept;

    /** The bytes kept back for the next piece. */
    size_t GetNumKept() const noexcept { return mKept.size(); }

    static constexpr size_t smGroupSize = 3;

private:
    MidiPieceParser mParser;
    std::vector<MidiPieceParser::Segment> mSegments;
    std::vector<juce::uint8> mKept;

    /** Bytes of the open SysEx handed over, from its F0; those kept not counted. */
    size_t mHanded = 0;
};
