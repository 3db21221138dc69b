#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A SysEx of size bytes, F0 and F7 counted (at least two), its data bytes a pattern of 7-bit
    values that seed shifts, so that two made with other seeds differ. */
inline std::vector<juce::uint8> MakeSysex (size_t size, int seed = 0)
{
    std::vector<juce::uint8> bytes (size);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = (juce::uint8) ((i * 13 + 5 + (size_t) seed) % 0x80);

    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    return bytes;
}
