#include "midi/coremidi/CoreMidiSysexGrouper.h"
#include "midi/coremidi/CoreMidiEventListReader.h"
#include "midi/coremidi/CoreMidiPacketListBuilder.h"
#include "midi/coremidi/CoreMidiSysexPacker.h"
#include "tests/coremidi/CoreMidiTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace CoreMidiTestSupport;

namespace
{
/** Follows what was handed over, send by send, as the device's cable would get it. */
class HandedStream
{
public:
    /** Adds one send; false when it ends inside a group of three of an open SysEx. */
    bool Add (const Bytes& send)
    {
        for (const auto byte : send)
        {
            if (byte == 0xf0)
                mOpen = 0;

            if (byte == 0xf0 || (mOpen >= 0 && byte < 0x80))
                ++mOpen;
            else if (byte == 0xf7 || (byte >= 0x80 && byte < 0xf8))
                mOpen = -1;
        }

        mBytes.insert (mBytes.end(), send.begin(), send.end());
        return mOpen < 0 || mOpen % 3 == 0;
    }

    const Bytes& GetBytes() const { return mBytes; }

private:
    Bytes mBytes;

    /** SysEx bytes of the open SysEx from its F0; -1 with none open. */
    int mOpen = -1;
};
} // namespace

TEST (CoreMidiSysexGrouper, EverySendEndsOnAWholeGroupUntilTheF7)
{
    const auto d = [] (size_t size, int seed = 0)
    { return Slice (MakeSysex (size + 2, seed), 1, size + 1); };
    const auto cat = Concatenate<Bytes>;
    const Bytes f0 { 0xf0 }, f7 { 0xf7 };
    const Bytes identityRequest { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    constexpr int refused = -1;

    struct Row
    {
        const char* what;
        std::vector<Bytes> pieces;

        /** Bytes per send, refused for a refused piece. */
        std::vector<int> sends;

        /** What the device gets, when not every accepted piece's bytes. */
        Bytes stream;
    };

    const Row rows[] = {
        { "the sender's pieces of 512 from F0: 170 groups and two over, then the rest", Cut (MakeSysex (1502), 512), { 510, 513, 479 }, {} },
        { "pieces of 1 byte", Cut (MakeSysex (5), 1), { 0, 0, 3, 0, 2 }, {} },
        { "pieces of 2 bytes", Cut (MakeSysex (8), 2), { 0, 3, 3, 2 }, {} },
        { "pieces of 3 bytes", Cut (MakeSysex (9), 3), { 3, 3, 3 }, {} },
        { "pieces of 4 bytes", Cut (MakeSysex (12), 4), { 3, 3, 6 }, {} },
        { "an image shorter than a group goes whole", { MakeSysex (2), MakeSysex (3) }, { 2, 3 }, {} },
        { "one image ends and the next starts on the same port", { cat ({ f0, d (4) }), cat ({ d (2), f7 }), cat ({ f0, d (1) }), cat ({ d (1), f7 }) }, { 3, 5, 0, 4 }, {} },
        { "one piece ends an image and starts the next", { cat ({ f0, d (4) }), cat ({ d (2), f7, f0, d (1, 3) }), cat ({ d (2), f7 }) }, { 3, 5, 5 }, {} },
        { "an identity request between two updates", { cat ({ f0, d (4) }), cat ({ d (1), f7 }), identityRequest, cat ({ f0, d (3) }), cat ({ d (2), f7 }) }, { 3, 4, 6, 3, 4 }, {} },
        { "an abort with bytes kept back, then a new update: the kept bytes go with the abort",
          { cat ({ f0, d (4) }), cat ({ f0, d (2, 9) }), cat ({ d (1), f7 }) },
          { 3, 3, 2 },
          cat ({ Slice (cat ({ f0, d (4) }), 0, 3), cat ({ f0, d (2, 9) }), cat ({ d (1), f7 }) }) },
        { "a refused piece sends nothing and leaves the kept bytes", { cat ({ f0, d (4) }), { 0x90, 0x3c, 0x40 }, { 0xf4 }, cat ({ d (1), f7 }) }, { 3, refused, refused, 4 }, {} },
        { "a real-time byte inside the SysEx is kept with what follows it", { { 0xf0, 0x01, 0x02, 0x03, 0xf8, 0x04 }, cat ({ d (1), f7 }) }, { 3, 5 }, {} },
        { "whole messages outside a SysEx go at once", { { 0x90, 0x3c, 0x40 }, { 0xc0, 0x05 }, { 0xf8 }, {} }, { 3, 2, 1, 0 }, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        CoreMidiSysexGrouper grouper;
        HandedStream handed;
        Bytes accepted;
        std::vector<int> sends;

        for (const auto& piece : row.pieces)
        {
            Bytes send { 0x55 };

            if (! grouper.TakePiece (piece.data(), piece.size(), send))
            {
                EXPECT_EQ (send, Bytes { 0x55 }) << "a refusal changes nothing";
                sends.push_back (refused);
                continue;
            }

            EXPECT_TRUE (handed.Add (send)) << "send " << sends.size();
            sends.push_back ((int) send.size());
            accepted.insert (accepted.end(), piece.begin(), piece.end());
        }

        EXPECT_EQ (sends, row.sends);
        EXPECT_EQ (handed.GetBytes(), row.stream.empty() ? accepted : row.stream);
        EXPECT_EQ (grouper.GetNumKept(), 0u);
    }
}

TEST (CoreMidiSysexGrouper, ResetDropsWhatIsKept)
{
    const auto sysex = MakeSysex (22);
    CoreMidiSysexGrouper grouper;
    Bytes send;

    ASSERT_TRUE (grouper.TakePiece (sysex.data(), 8, send));
    EXPECT_EQ (send.size(), 6u);
    EXPECT_EQ (grouper.GetNumKept(), 2u);

    grouper.Reset();
    EXPECT_EQ (grouper.GetNumKept(), 0u);
    EXPECT_FALSE (grouper.TakePiece (sysex.data() + 8, sysex.size() - 8, send)) << "no SysEx is open any more";
    ASSERT_TRUE (grouper.TakePiece (sysex.data(), sysex.size(), send));
    EXPECT_EQ (send, sysex);
}

TEST (CoreMidiSysexGrouper, EveryImageComesBackWholeThroughEitherCallsBuilder)
{
    CatalogueApplication application;
    application.AddAllFirmware();
    ASSERT_EQ (application.mFirmwareUpdates.size(), 5);

    int images = 0;
    size_t bytes = 0, sends = 0, shortest = 1 << 20, longest = 0;

    for (const auto brisen : { false, true })
    {
        // Each port's images one after the other through that port's own grouper, builder,
        // packer and reader, as one output sends them.
        struct Port
        {
            CoreMidiSysexGrouper grouper;
            CoreMidiPacketListBuilder builder;
            CoreMidiSysexPacker packer;
            CoreMidiEventListReader reader;
            HandedStream handed;
            Bytes fromPackets, fromEvents;
        };

        std::map<juce::String, Port> ports;

        for (const auto* update : application.mFirmwareUpdates)
        {
            if (brisen && update->GetFirmwareUpdateName().contains ("Assets"))
                continue;

            SCOPED_TRACE ((update->GetFirmwareUpdateName() + (brisen ? " (Brisen)" : "")).toStdString());
            auto& port = ports[update->GetDeviceName()];
            const auto start = port.handed.GetBytes().size();
            Bytes image, send;

            for (unsigned int i = 0; i < update->GetNumberOfChunks(); ++i)
            {
                const auto chunk = update->GetChunk (i);
                const Bytes piece (chunk.begin(), chunk.end());
                image.insert (image.end(), piece.begin(), piece.end());
                ASSERT_TRUE (port.grouper.TakePiece (piece.data(), piece.size(), send)) << "piece " << i;
                ASSERT_TRUE (port.handed.Add (send)) << "piece " << i << " ends inside a group";

                std::vector<CoreMidiPacketListBuilder::Span> spans;
                ASSERT_TRUE (port.builder.BuildPiece (send.data(), send.size(), spans)) << "piece " << i;

                for (const auto& span : spans)
                    port.fromPackets.insert (port.fromPackets.end(), send.begin() + (long) span.offset, send.begin() + (long) (span.offset + span.size));

                Words words;
                ASSERT_TRUE (port.packer.PackPiece (send.data(), send.size(), words)) << "piece " << i;
                ASSERT_TRUE (port.reader.Read (words.data(), words.size(), port.fromEvents)) << "piece " << i;

                ++sends;
                shortest = juce::jmin (shortest, send.size());
                longest = juce::jmax (longest, send.size());
            }

            EXPECT_EQ (port.grouper.GetNumKept(), 0u);
            EXPECT_TRUE (Bytes (port.handed.GetBytes().begin() + (long) start, port.handed.GetBytes().end()) == image);
            bytes += image.size();
            ++images;
        }

        for (const auto& [name, port] : ports)
        {
            SCOPED_TRACE (name.toStdString());
            EXPECT_TRUE (port.fromPackets == port.handed.GetBytes()) << "packet lists";
            EXPECT_TRUE (port.fromEvents == port.handed.GetBytes()) << "event lists";
        }
    }

    EXPECT_EQ (images, 8);
    std::printf ("[ figures  ] %d images, %zu bytes in %zu sends of %zu to %zu bytes, through both calls' builders and back\n", images, bytes, sends, shortest, longest);
}
