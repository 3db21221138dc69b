#pragma once

#include "engine/FirmwareUpdate.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace EngineTestSupport
{
/** One SysEx image like the real ones (F0, header, 7-bit text, F7) of exactly size bytes. */
std::vector<unsigned char> MakeImage (int size, unsigned char kind, int seed);

/** The size of an image that cuts into chunks chunks of 512 bytes, the last one holding last. */
inline int SizeFor (int chunks, int last = 100) { return (chunks - 1) * 512 + last; }

/** Runs the message loop until done() holds or timeoutMs has passed; answers done(). */
bool RunUntil (const std::function<bool()>& done, int timeoutMs = 20000);

/** Runs the message loop for so long. */
void RunFor (int ms);

/** A catalogue of the five rows, in order, with images of the given numbers of chunks. */
struct SmallCatalogue
{
    SmallCatalogue (int audioApp, int graphicsApp, int graphicsAssets, int audioAssets, int control);

    std::vector<std::vector<unsigned char>> images;
    juce::OwnedArray<FirmwareUpdate> updates;
};
} // namespace EngineTestSupport
