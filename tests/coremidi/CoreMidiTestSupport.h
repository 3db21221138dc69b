#pragma once

#include "app/QV2FirmwareUpdaterApplication.h"
#include "tests/midi/MakeSysex.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace CoreMidiTestSupport
{
using Bytes = std::vector<juce::uint8>;
using Words = std::vector<juce::uint32>;

/** The bytes from .. to of bytes. */
Bytes Slice (const Bytes& bytes, size_t from, size_t to);

/** The parts one after the other. */
template <typename Vector>
Vector Concatenate (std::initializer_list<Vector> parts)
{
    Vector joined;

    for (const auto& part : parts)
        joined.insert (joined.end(), part.begin(), part.end());

    return joined;
}

/** bytes cut into pieces of pieceSize, the last one shorter. */
std::vector<Bytes> Cut (const Bytes& bytes, size_t pieceSize);

/** Universal MIDI Packets in short: "S6" a SysEx start with six bytes (X complete, C continue,
    E end), "T1" and "T2" one-word system and channel packets, a run of one kind as "C6*85". */
std::string Describe (const Words& words);

/** A 7-bit SysEx packet with that status and those bytes. */
Words Sysex7 (int status, const Bytes& bytes);

/** The updater's catalogue of firmware updates, without its window. */
struct CatalogueApplication : QV2FirmwareUpdaterApplication
{
    CatalogueApplication()
        : QV2FirmwareUpdaterApplication (false)
    {
    }

    using QV2FirmwareUpdaterApplication::mFirmwareUpdates;
};
} // namespace CoreMidiTestSupport
