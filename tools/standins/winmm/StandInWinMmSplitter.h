#pragma once

#include <WinMmStandIn.h>

#include <vector>

/**
    The bytes of a device's stream as WinMM hands them to an input: SysEx runs for the buffers,
    every other message packed on its own (running status is not kept: a data byte with no status
    of its own is dropped), real-time bytes also from inside a SysEx, which they do not end.
*/
class StandInWinMmSplitter
{
public:
    /** One thing an input is handed: a short message, or SysEx bytes for the buffers. */
    struct Event
    {
        bool sysex = false;
        std::vector<BYTE> bytes;

        /** A SysEx that a status byte ended before its F7: its buffer goes back at once. */
        bool cut = false;
    };

    static std::vector<Event> Split (const std::vector<BYTE>& bytes);

    /** The bytes of a short message with this status, status included; 0 for none. */
    static size_t GetShortMessageSize (BYTE status);
};
