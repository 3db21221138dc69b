/*
 * Splits a MIDI byte stream in one pass into events in arrival order. Each byte is taken as
 * real-time, as part of a SysEx, or as the possible start of a short message, whose length
 * GetShortMessageSize gives; no state is kept between calls.
 */
#include "StandInWinMmSplitter.h"

std::vector<StandInWinMmSplitter::Event> StandInWinMmSplitter::Split (const std::vector<BYTE>& bytes)
{
    std::vector<Event> events;
    bool inSysex = false;

    for (size_t i = 0; i < bytes.size();)
    {
        const auto byte = bytes[i];

        if (byte >= 0xf8)
        {
            events.push_back ({ false, { byte }, false });
            ++i;
        }
        else if (byte == 0xf0 || (inSysex && byte < 0x80) || (inSysex && byte == 0xf7))
        {
            // A real-time byte inside a SysEx splits its run: F0 01 F8 02 F7 gives F0 01, then F8,
            // then 02 F7.
            if (events.empty() || ! events.back().sysex || byte == 0xf0)
                events.push_back ({ true, {}, false });

            events.back().bytes.push_back (byte);
            inSysex = byte != 0xf7;
            ++i;
        }
        else
        {
            if (inSysex && ! events.empty() && events.back().sysex)
                events.back().cut = true;

            inSysex = false;
            const auto size = GetShortMessageSize (byte);

            // Stray data bytes, a lone F7 and a status byte whose message runs past the end are
            // dropped one byte at a time.
            if (size == 0 || i + size > bytes.size())
            {
                ++i;
                continue;
            }

            events.push_back ({ false, std::vector<BYTE> (bytes.begin() + (long) i, bytes.begin() + (long) (i + size)), false });
            i += size;
        }
    }

    return events;
}

size_t StandInWinMmSplitter::GetShortMessageSize (BYTE status)
{
    if (status >= 0xf8)
        return 1;

    switch (status & 0xf0)
    {
        case 0xc0:
        case 0xd0:
            return 2;
        case 0xf0:
            return status == 0xf1 || status == 0xf3 ? 2 : (status == 0xf2 ? 3 : (status == 0xf6 ? 1 : 0));
        default:
            return status >= 0x80 ? 3 : 0;
    }
}
