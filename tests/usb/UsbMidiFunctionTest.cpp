#include "tools/emulator/usb/UsbMidiFunction.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Bytes = std::vector<juce::uint8>;

struct PacketCase
{
    const char* what;
    int cable;
    Bytes message;
    Bytes packets;
};

const PacketCase packetCases[] = {
    { "SysEx of 2 ends at once", 0, { 0xf0, 0xf7 }, { 0x06, 0xf0, 0xf7, 0x00 } },
    { "SysEx of 3 ends at once", 1, { 0xf0, 0x01, 0xf7 }, { 0x17, 0xf0, 0x01, 0xf7 } },
    { "SysEx of 4: start, end with 1", 2, { 0xf0, 0x01, 0x02, 0xf7 }, { 0x24, 0xf0, 0x01, 0x02, 0x25, 0xf7, 0x00, 0x00 } },
    { "SysEx of 5: start, end with 2", 0, { 0xf0, 0x01, 0x02, 0x03, 0xf7 }, { 0x04, 0xf0, 0x01, 0x02, 0x06, 0x03, 0xf7, 0x00 } },
    { "identity request: start, end with 3", 1, { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, { 0x14, 0xf0, 0x7e, 0x7f, 0x17, 0x06, 0x01, 0xf7 } },
    { "SysEx of 7: start, continue, end with 1", 0, { 0xf0, 1, 2, 3, 4, 5, 0xf7 }, { 0x04, 0xf0, 1, 2, 0x04, 3, 4, 5, 0x05, 0xf7, 0, 0 } },
    { "note on", 2, { 0x90, 0x3c, 0x64 }, { 0x29, 0x90, 0x3c, 0x64 } },
    { "program change, two bytes", 1, { 0xc3, 0x05 }, { 0x1c, 0xc3, 0x05, 0x00 } },
    { "clock, one byte", 0, { 0xf8 }, { 0x0f, 0xf8, 0x00, 0x00 } },
    { "song select, system common of 2", 0, { 0xf3, 0x07 }, { 0x02, 0xf3, 0x07, 0x00 } },
    { "song position, system common of 3", 0, { 0xf2, 0x10, 0x20 }, { 0x03, 0xf2, 0x10, 0x20 } },
    { "tune request, system common of 1", 2, { 0xf6 }, { 0x25, 0xf6, 0x00, 0x00 } },
};

std::map<int, Bytes> Decode (const Bytes& packets)
{
    std::map<int, Bytes> streams;
    UsbMidiFunction::DecodePackets (packets.data(), (int) packets.size(), [&streams] (int cable, const juce::uint8* bytes, int size)
                                    { streams[cable].insert (streams[cable].end(), bytes, bytes + size); });
    return streams;
}

/** The descriptors of a configuration, each as its bytes. */
std::vector<Bytes> Split (const Bytes& configuration)
{
    std::vector<Bytes> parts;

    for (size_t at = 0; at < configuration.size() && configuration[at] > 0; at += configuration[at])
        parts.emplace_back (configuration.begin() + (long) at, configuration.begin() + (long) juce::jmin (configuration.size(), at + configuration[at]));

    return parts;
}

juce::String StringOf (int index)
{
    const auto d = UsbMidiFunction::GetStringDescriptor (index);
    juce::String text;

    for (size_t i = 2; i + 1 < d.size(); i += 2)
        text += (juce::juce_wchar) (d[i] | (d[i + 1] << 8));

    return text;
}
} // namespace

TEST (UsbMidiFunction, MessagesBecomeEventPacketsAndBack)
{
    for (const auto& c : packetCases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (UsbMidiFunction::EncodeMessage (c.cable, c.message.data(), (int) c.message.size()), c.packets);

        const auto streams = Decode (c.packets);
        ASSERT_EQ (streams.size(), 1u);
        EXPECT_EQ (streams.begin()->first, c.cable);
        EXPECT_EQ (streams.begin()->second, c.message);
    }
}

TEST (UsbMidiFunction, InterleavedCablesKeepTheirOwnStreams)
{
    // A 512-byte piece on each cable, their packets interleaved as the kernel's driver may send
    // them; reserved code index numbers and a cut-off packet at the end carry nothing.
    std::map<int, Bytes> pieces;
    std::map<int, Bytes> packets;

    for (int cable = 0; cable < 3; ++cable)
    {
        Bytes piece { 0xf0 };

        for (int i = 1; i < 511; ++i)
            piece.push_back ((juce::uint8) ((i * 7 + cable) & 0x7f));

        piece.push_back (0xf7);
        pieces[cable] = piece;
        packets[cable] = UsbMidiFunction::EncodeMessage (cable, piece.data(), (int) piece.size());
    }

    Bytes mixed;

    for (size_t at = 0; at < packets[0].size(); at += 4)
    {
        for (int cable = 2; cable >= 0; --cable)
            mixed.insert (mixed.end(), packets[cable].begin() + (long) at, packets[cable].begin() + (long) at + 4);

        mixed.insert (mixed.end(), { 0x10, 0x90, 0x40, 0x40 }); // reserved: no bytes
    }

    mixed.insert (mixed.end(), { 0x09, 0x90 });

    const auto streams = Decode (mixed);
    ASSERT_EQ (streams.size(), 3u);

    for (int cable = 0; cable < 3; ++cable)
        EXPECT_EQ (streams.at (cable), pieces[cable]) << "cable " << cable;
}

TEST (UsbMidiFunction, DescriptorsHoldTogether)
{
    const auto device = UsbMidiFunction::GetDeviceDescriptor();
    ASSERT_EQ (device.size(), 18u);
    EXPECT_EQ (device[0], 18);
    EXPECT_EQ (device[1], 0x01);
    EXPECT_EQ (device[7], UsbMidiFunction::smMaxPacketSize);
    EXPECT_EQ (StringOf (device[15]), "Qorvan mkII");

    const auto configuration = UsbMidiFunction::GetConfigurationDescriptor();
    ASSERT_GE (configuration.size(), 9u);
    EXPECT_EQ ((size_t) (configuration[2] | (configuration[3] << 8)), configuration.size());

    const auto parts = Split (configuration);
    size_t total = 0, streamingLength = 0, streamingTotal = 0;
    bool inStreaming = false;
    std::map<int, juce::StringArray> jackNames; // by jack subtype (2 IN, 3 OUT), embedded ones only
    int endpoints = 0;

    for (const auto& d : parts)
    {
        total += d.size();

        if (d[1] == 0x04)
            inStreaming = d[5] == 0x01 && d[6] == 0x03;

        if (inStreaming && (d[1] == 0x24 || d[1] == 0x25 || d[1] == 0x05))
            streamingTotal += d.size();

        if (d[1] == 0x24 && inStreaming && d[2] == 0x01)
        {
            ASSERT_EQ (d.size(), 7u);
            streamingLength = (size_t) (d[5] | (d[6] << 8));
        }

        if (d[1] == 0x24 && inStreaming && (d[2] == 0x02 || d[2] == 0x03))
        {
            ASSERT_EQ (d.size(), d[2] == 0x02 ? 6u : 9u);

            if (d[3] == 0x01)
                jackNames[d[2]].add (StringOf (d.back()));
        }

        if (d[1] == 0x05)
        {
            ++endpoints;
            EXPECT_EQ (d.size(), 9u);
            EXPECT_EQ (d[3], 0x02) << "bulk";
        }

        if (d[1] == 0x25)
        {
            ASSERT_EQ (d.size(), 4u + UsbMidiFunction::smNumCables);
            EXPECT_EQ (d[3], UsbMidiFunction::smNumCables);
        }
    }

    EXPECT_EQ (total, configuration.size()) << "the lengths chain up to the end";
    EXPECT_EQ (streamingLength, streamingTotal);
    EXPECT_EQ (endpoints, 2);
    const juce::StringArray expected { "Control", "Audio", "Graphics" };
    EXPECT_EQ (jackNames[0x02], expected);
    EXPECT_EQ (jackNames[0x03], expected);
}

TEST (UsbMidiFunction, ControlRequests)
{
    struct Case
    {
        const char* what;
        std::array<juce::uint8, 8> setup;
        bool stall;
        size_t size;
    };

    const auto configurationSize = UsbMidiFunction::GetConfigurationDescriptor().size();
    const Case cases[] = {
        { "device descriptor, first 8", { 0x80, 0x06, 0x00, 0x01, 0, 0, 8, 0 }, false, 8 },
        { "device descriptor", { 0x80, 0x06, 0x00, 0x01, 0, 0, 64, 0 }, false, 18 },
        { "configuration header", { 0x80, 0x06, 0x00, 0x02, 0, 0, 9, 0 }, false, 9 },
        { "whole configuration", { 0x80, 0x06, 0x00, 0x02, 0, 0, 0xff, 0 }, false, configurationSize },
        { "language list", { 0x80, 0x06, 0x00, 0x03, 0, 0, 0xff, 0 }, false, 4 },
        { "no such string", { 0x80, 0x06, 0x09, 0x03, 0x09, 0x04, 0xff, 0 }, true, 0 },
        { "device qualifier", { 0x80, 0x06, 0x00, 0x06, 0, 0, 10, 0 }, true, 0 },
        { "status", { 0x80, 0x00, 0, 0, 0, 0, 2, 0 }, false, 2 },
        { "set configuration 1", { 0x00, 0x09, 1, 0, 0, 0, 0, 0 }, false, 0 },
        { "set configuration 2", { 0x00, 0x09, 2, 0, 0, 0, 0, 0 }, true, 0 },
        { "set interface", { 0x01, 0x0b, 0, 0, 1, 0, 0, 0 }, false, 0 },
        { "class request", { 0x21, 0x01, 0, 0, 0, 0, 0, 0 }, true, 0 },
    };

    UsbMidiFunction function;
    EXPECT_FALSE (function.IsConfigured());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto answer = function.AnswerControl (c.setup);
        EXPECT_EQ (answer.stall, c.stall);
        EXPECT_EQ (answer.data.size(), c.size);
    }

    EXPECT_TRUE (function.IsConfigured());
    EXPECT_EQ (function.AnswerControl ({ 0x80, 0x08, 0, 0, 0, 0, 1, 0 }).data, Bytes { 1 });
}
