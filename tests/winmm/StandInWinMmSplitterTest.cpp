/*
 * Checks how StandInWinMmSplitter::Split cuts a byte stream into SysEx runs and short messages.
 * Each case in the table gives a stream and the events expected from it, and Describe turns the
 * real events into the same text form, so that order, kind, cut mark and bytes are compared at
 * once.
 */
#include "StandInWinMmSplitter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<BYTE>;

/** An event as "S" (SysEx), "S!" (a SysEx a status byte cut short) or "M" (a short message),
    then its bytes. */
std::string Describe (const StandInWinMmSplitter::Event& event)
{
    std::string text = event.sysex ? (event.cut ? "S!" : "S") : "M";

    for (const auto byte : event.bytes)
    {
        // Room for a space, two hex digits and the terminating null.
        char hex[4];
        std::snprintf (hex, sizeof (hex), " %02x", byte);
        text += hex;
    }

    return text;
}
} // namespace

TEST (StandInWinMmSplitter, CutsADevicesStreamAsWinMmHandsItToAnInput)
{
    // Only some endings count as a cut: 90 after an open SysEx gives "S!", while a new F0 or the
    // stream's end leaves plain "S". After a real-time byte the SysEx goes on in a run without F0,
    // as in "S 02 f7".
    const struct
    {
        const char* name;
        Bytes stream;
        std::vector<std::string> events;
    } cases[] = {
        { "a SysEx, one run for the buffers", { 0xf0, 0x7e, 0x01, 0xf7 }, { "S f0 7e 01 f7" } },
        { "short messages, each on its own", { 0x90, 0x40, 0x7f, 0xc0, 0x05, 0xf6, 0xf2, 0x01, 0x02, 0xf1, 0x03 }, { "M 90 40 7f", "M c0 05", "M f6", "M f2 01 02", "M f1 03" } },
        { "a real-time byte inside a SysEx goes out between its runs", { 0xf0, 0x01, 0xf8, 0x02, 0xf7 }, { "S f0 01", "M f8", "S 02 f7" } },
        { "a status byte cuts a SysEx short", { 0xf0, 0x01, 0x02, 0x90, 0x40, 0x7f }, { "S! f0 01 02", "M 90 40 7f" } },
        { "a SysEx the stream ends in is not cut", { 0xf0, 0x01, 0x02 }, { "S f0 01 02" } },
        { "an F0 starts a new SysEx", { 0xf0, 0x01, 0xf0, 0x02, 0xf7 }, { "S f0 01", "S f0 02 f7" } },
        { "a message the stream ends in is dropped", { 0x90, 0x40 }, {} },
        { "data bytes with no status of their own are dropped", { 0x80, 0x40, 0x00, 0x40, 0x7f, 0x41 }, { "M 80 40 00" } },
        { "an F7 outside a SysEx and undefined statuses are dropped", { 0xf7, 0xf4, 0xf5, 0xfe }, { "M fe" } },
    };

    for (const auto& c : cases)
    {
        std::vector<std::string> events;

        for (const auto& event : StandInWinMmSplitter::Split (c.stream))
            events.push_back (Describe (event));

        // Whole lists are compared, so an extra event fails too.
        EXPECT_EQ (events, c.events) << c.name;
    }
}
