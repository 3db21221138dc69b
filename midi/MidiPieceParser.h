#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    Cuts the bytes of one piece handed to an output into what a packet-based MIDI service carries
    apart: runs of one SysEx, and whole messages of their own. It keeps account, from one piece to
    the next, of a SysEx that is still open, so that the pieces of one SysEx can be sent one by one.

    It refuses a piece, and keeps its account as it was, when the piece cannot pass unchanged: a
    data byte outside a SysEx (no running status), a status byte inside a SysEx other than its F7
    or a real-time byte, an F7 or a piece of SysEx data with no SysEx open, a message cut short at
    the end of the piece, an undefined status byte (F4, F5, F9, FD), or an F0 inside the piece while
    a SysEx is open (the bytes of two messages mixed).

    An F0 as the first byte of a piece begins a new SysEx even while one is open: that one was
    abandoned (an update was aborted and a new one begins), and the new one starts afresh.
*/
class MidiPieceParser
{
public:
    /** A part of a piece, in the piece's order. */
    struct Segment
    {
        enum class Kind
        {
            /** Bytes of one SysEx: its F0 if opens, its data bytes, its F7 if closes. */
            Sysex,

            /** One whole message that is not a SysEx: channel, system common or real-time. */
            Message
        };

        Kind kind;
        size_t offset;
        size_t size;

        /** For Sysex: the segment holds the F0 that begins the SysEx. */
        bool opens;

        /** For Sysex: the segment holds the F7 that ends the SysEx. */
        bool closes;
    };

    /** Appends the piece's segments to segments and returns true, or returns false and appends
        nothing when the piece cannot pass unchanged. An empty piece has no segments. */
    bool Parse (const juce::uint8* data, size_t size, std::vector<Segment>& segments);

    /** Forgets a SysEx that is open: the next piece must begin anew. */
    void Reset() noexcept { mInSysex = false; }

    /** Whether a SysEx began in an earlier piece and has not ended. */
    bool IsInSysex() const noexcept { return mInSysex; }

    /** The bytes of a whole message with this status byte, status included; 0 for a status byte
        that begins no message of its own (F0, F7, undefined ones, data bytes). */
    static int GetMessageSize (juce::uint8 status) noexcept;

private:
    bool mInSysex = false;
};
