#pragma once

#include "midi/MidiPieceParser.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

/** The fuzzing engine's entry, which each target defines. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

/** A failed check ends the run, so that the fuzzer keeps the input. */
inline void Check (bool condition)
{
    if (! condition)
        std::abort();
}

/** Every message an input hands on is one a receiver can trust: a SysEx with F0 first, data bytes
    only and F7 last if at all; any other message whole, with its status byte first. */
inline void CheckMessages (const juce::Array<juce::MidiMessage>& messages)
{
    for (const auto& message : messages)
    {
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();
        Check (size > 0);

        if (data[0] == 0xf0)
        {
            for (int i = 1; i < size; ++i)
                Check (data[i] < 0x80 || (i == size - 1 && data[i] == 0xf7));

            continue;
        }

        Check (size == (data[0] >= 0xf8 ? 1 : MidiPieceParser::GetMessageSize (data[0])));

        for (int i = 1; i < size; ++i)
            Check (data[i] < 0x80);
    }
}

/** A whole SysEx of the input's bytes after the first (which seeds the cuts), made 7-bit. */
inline std::vector<juce::uint8> MakeWholeSysex (const std::uint8_t* data, size_t size)
{
    std::vector<juce::uint8> sysex { 0xf0 };

    for (size_t i = 1; i < size; ++i)
        sysex.push_back (data[i] & 0x7f);

    sysex.push_back (0xf7);
    return sysex;
}

/** The SysEx came out as exactly one message, unchanged. */
inline void CheckOneMessage (const juce::Array<juce::MidiMessage>& messages, const std::vector<juce::uint8>& sysex)
{
    Check (messages.size() == 1);
    Check (messages[0].getRawDataSize() == (int) sysex.size());
    Check (std::equal (sysex.begin(), sysex.end(), messages[0].getRawData()));
}
