#include "tests/coremidi/CoreMidiTestSupport.h"

#include "midi/coremidi/CoreMidiSysexPacker.h"

namespace CoreMidiTestSupport
{
Bytes Slice (const Bytes& bytes, size_t from, size_t to)
{
    return { bytes.begin() + (long) from, bytes.begin() + (long) to };
}

std::vector<Bytes> Cut (const Bytes& bytes, size_t pieceSize)
{
    std::vector<Bytes> pieces;

    for (size_t offset = 0; offset < bytes.size(); offset += pieceSize)
        pieces.push_back (Slice (bytes, offset, juce::jmin (bytes.size(), offset + pieceSize)));

    return pieces;
}

std::string Describe (const Words& words)
{
    std::vector<std::string> packets;

    for (size_t i = 0; i < words.size(); i += (size_t) CoreMidiSysexPacker::GetPacketWordCount (words[i]))
    {
        const auto type = words[i] >> 28;

        if (type == 3)
            packets.push_back (std::string (1, "XSCE"[(words[i] >> 20) & 3]) + std::to_string ((words[i] >> 16) & 0xf));
        else
            packets.push_back ("T" + std::to_string (type));
    }

    std::string text;

    for (size_t i = 0; i < packets.size();)
    {
        auto run = (size_t) 1;

        while (i + run < packets.size() && packets[i + run] == packets[i])
            ++run;

        text += (text.empty() ? "" : " ") + packets[i] + (run > 1 ? "*" + std::to_string (run) : "");
        i += run;
    }

    return text;
}

Words Sysex7 (int status, const Bytes& bytes)
{
    juce::uint8 six[6] {};
    std::copy (bytes.begin(), bytes.begin() + (long) juce::jmin ((size_t) 6, bytes.size()), six);
    return { (0x3u << 28) | ((juce::uint32) status << 20) | ((juce::uint32) bytes.size() << 16) | ((juce::uint32) six[0] << 8) | six[1],
             ((juce::uint32) six[2] << 24) | ((juce::uint32) six[3] << 16) | ((juce::uint32) six[4] << 8) | six[5] };
}
} // namespace CoreMidiTestSupport
