#pragma once

#include "engine/FirmwareUpdate.h"
#include "tests/MessageLoop.h"
#include "tools/emulator/EmulatedQorvan.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace EngineTestSupport
{
/** One SysEx of exactly size bytes: F0, our header, random 7-bit bytes, F7. Not Intel HEX. */
std::vector<unsigned char> MakeImage (int size, unsigned char kind, int seed);

/** A firmware image the emulated device can decode and verify (our header, Intel HEX records,
    the EOF record, F7) that cuts into exactly chunks chunks of 512 bytes. */
std::vector<unsigned char> MakeHexImage (int chunks, unsigned char kind, int seed);

/** The size of an image that cuts into chunks chunks of 512 bytes, the last one holding last. */
inline int SizeFor (int chunks, int last = 100) { return (chunks - 1) * 512 + last; }

/** An identity reply of the device's maker and family, with that processor code and version. */
juce::MidiMessage MakeIdentityReply (juce::uint8 processorCode, const juce::uint8 (&version)[4]);

/** The faults the device found in how the port's bytes came, leaving out what it thought of the
    images themselves: a second F0 before an F7 (two streams interleaved), stray bytes. */
juce::StringArray StreamFaults (const EmulatedQorvan& device, EmulatedQorvan::Processor port);

/** Everything the device found wrong on the port, images included. */
juce::StringArray AllFaults (const EmulatedQorvan& device, EmulatedQorvan::Processor port);

using ::RunFor;
using ::RunUntil;

/** The five rows' images, of the given numbers of chunks; updates becomes the catalogue of them,
    in order (it keeps copies, so these may go first). */
struct SmallCatalogue
{
    SmallCatalogue (juce::OwnedArray<FirmwareUpdate>& updates, int audioApp, int graphicsApp, int graphicsAssets, int audioAssets, int control);

    /** Makes these the images the device expects, so that it verifies them. */
    void ExpectOn (EmulatedQorvan& device) const;

    std::vector<std::vector<unsigned char>> images;
};
} // namespace EngineTestSupport
