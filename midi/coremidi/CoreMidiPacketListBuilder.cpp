/*
 * Cuts each parsed segment into spans that fit a packet, and adds up the buffer size those spans
 * need.
 */
#include "midi/coremidi/CoreMidiPacketListBuilder.h"

bool CoreMidiPacketListBuilder::BuildPiece (const juce::uint8* data, size_t size, std::vector<Span>& spans)
{
    mSegments.clear();

    if (! mParser.Parse (data, size, mSegments))
        return false;

    for (const auto& segment : mSegments)
        for (size_t offset = 0; offset < segment.size; offset += smMaxPacketDataSize)
            spans.push_back ({ segment.offset + offset, juce::jmin (smMaxPacketDataSize, segment.size - offset) });

    return true;
}

size_t CoreMidiPacketListBuilder::GetListSize (const std::vector<Span>& spans) noexcept
{
    // One span of 3 bytes takes (10 + 3 + 3) & ~3 = 16 bytes, so its list needs 20.
    auto size = smListHeaderSize;

    // Each packet starts on a 4-byte boundary on ARM; on Intel they lie closer.
    for (const auto& span : spans)
        size += (smPacketHeaderSize + span.size + 3) & ~(size_t) 3;

    return size;
}
