#include "midi/coremidi/CoreMidiSysexPacker.h"
#include "midi/coremidi/CoreMidiEventListReader.h"
#include "tests/coremidi/CoreMidiTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace CoreMidiTestSupport;

namespace
{
/** What one port's packer made of each piece: the packets in short, "refused" if it refused. */
std::vector<std::string> PackAndRead (const std::vector<Bytes>& pieces)
{
    CoreMidiSysexPacker packer;
    CoreMidiEventListReader reader;
    std::vector<std::string> described;

    for (const auto& piece : pieces)
    {
        Words words { 0x12345678 }; // packing appends; a refusal leaves this alone
        const auto packed = packer.PackPiece (piece.data(), piece.size(), words);
        EXPECT_EQ (words.front(), 0x12345678u);
        words.erase (words.begin());

        if (! packed)
        {
            EXPECT_TRUE (words.empty());
            described.push_back ("refused");
            continue;
        }

        // The piece's packets give back exactly its bytes, of no other piece.
        Bytes read;
        EXPECT_TRUE (reader.Read (words.data(), words.size(), read));
        EXPECT_EQ (read, piece);
        described.push_back (Describe (words));
    }

    return described;
}
} // namespace

TEST (CoreMidiSysexPacker, EveryImageOfBothUpdatesInTheSendersPiecesComesBackWhole)
{
    CatalogueApplication application;
    application.AddAllFirmware();
    ASSERT_EQ (application.mFirmwareUpdates.size(), 5);

    int images = 0;
    size_t bytes = 0, pieces = 0;

    for (const auto brisen : { false, true })
    {
        // Each port's images one after the other through that port's one packer, as the
        // controller sends them (the Brisen update leaves the assets out).
        std::map<juce::String, std::pair<CoreMidiSysexPacker, CoreMidiEventListReader>> ports;

        for (const auto* update : application.mFirmwareUpdates)
        {
            if (brisen && update->GetFirmwareUpdateName().contains ("Assets"))
                continue;

            SCOPED_TRACE ((update->GetFirmwareUpdateName() + (brisen ? " (Brisen)" : "")).toStdString());
            auto& [packer, reader] = ports[update->GetDeviceName()];
            Bytes image, read;
            Words words;

            for (unsigned int i = 0; i < update->GetNumberOfChunks(); ++i)
            {
                const auto chunk = update->GetChunk (i);
                const Bytes piece (chunk.begin(), chunk.end());
                words.clear();
                ASSERT_TRUE (packer.PackPiece (piece.data(), piece.size(), words)) << "piece " << i;

                // The piece's words alone are that piece's bytes.
                const auto before = read.size();
                ASSERT_TRUE (reader.Read (words.data(), words.size(), read)) << "piece " << i;
                ASSERT_TRUE (std::equal (piece.begin(), piece.end(), read.begin() + (long) before, read.end())) << "piece " << i;

                // Only the first packet starts the image, only the last one ends it.
                const auto first = (words.front() >> 20) & 0xf, last = (words[words.size() - 2] >> 20) & 0xf;
                ASSERT_EQ (first, i == 0 ? (unsigned) CoreMidiSysexPacker::Start : (unsigned) CoreMidiSysexPacker::Continue);
                ASSERT_EQ (last, i + 1 == update->GetNumberOfChunks() ? (unsigned) CoreMidiSysexPacker::End : (unsigned) CoreMidiSysexPacker::Continue);
                image.insert (image.end(), piece.begin(), piece.end());
                ++pieces;
            }

            EXPECT_EQ (read, image);
            EXPECT_FALSE (packer.IsInSysex());
            EXPECT_FALSE (reader.IsInSysex());
            bytes += image.size();
            ++images;
        }
    }

    EXPECT_EQ (images, 8);
    std::printf ("[ figures  ] %d images, %zu bytes, %zu pieces through the packer and back\n", images, bytes, pieces);
}

TEST (CoreMidiSysexPacker, OddPiecesKeepTheirPlaceInTheMessage)
{
    const auto d = [] (size_t size, int seed = 0)
    { return Slice (MakeSysex (size + 2, seed), 1, size + 1); };
    const auto cat = Concatenate<Bytes>;
    const Bytes f0 { 0xf0 }, f7 { 0xf7 };

    struct Row
    {
        const char* what;
        std::vector<Bytes> pieces;
        std::vector<std::string> expected;
    };

    const Row rows[] = {
        { "pieces of 1 byte", Cut (MakeSysex (5), 1), { "S0", "C1", "C1", "C1", "E0" } },
        { "pieces of 5 bytes", Cut (MakeSysex (12), 5), { "S4", "C5", "E1" } },
        { "pieces of 6 bytes", Cut (MakeSysex (14), 6), { "S5", "C6", "E1" } },
        { "pieces of 7 bytes", Cut (MakeSysex (16), 7), { "S6", "C6 C1", "E1" } },
        { "the sender's 512-byte pieces", Cut (MakeSysex (1030), 512), { "S6 C6*84 C1", "C6*85 C2", "E5" } },
        { "an image shorter than one packet", { MakeSysex (5) }, { "X3" } },
        { "an image of six data bytes, and of seven", { MakeSysex (8), MakeSysex (9) }, { "X6", "S6 E1" } },
        { "an empty SysEx", { MakeSysex (2) }, { "X0" } },
        { "the F7 alone in the last piece", { cat ({ f0, d (6) }), f7 }, { "S6", "E0" } },
        { "F0 alone in the first piece", { f0, cat ({ d (3), f7 }) }, { "S0", "E3" } },
        { "two images one after the other", { MakeSysex (4), MakeSysex (3, 5) }, { "X2", "X1" } },
        { "two images one after the other, cut", { cat ({ f0, d (3) }), cat ({ d (1), f7 }), cat ({ f0, d (1) }), cat ({ d (1), f7 }) }, { "S3", "E1", "S1", "E1" } },
        { "a new update after an aborted one starts again", { cat ({ f0, d (3) }), d (2), cat ({ f0, d (6) }), cat ({ d (2), f7 }) }, { "S3", "C2", "S6", "E2" } },
        { "a real-time byte inside a SysEx, in its place", { { 0xf0, 0x01, 0xf8, 0x02 }, { 0xfe, 0x03, 0xf7 } }, { "S1 T1 C1", "T1 E1" } },
        { "a real-time byte right after F0", { { 0xf0, 0xf8, 0x01, 0xf7 } }, { "S0 T1 E1" } },
        { "whole messages of every kind", { { 0x90, 0x3c, 0x40 }, { 0xc0, 0x05 }, { 0xf2, 0x01, 0x02 }, { 0xf6 }, { 0xf8 }, { 0x80, 0x3c, 0x00, 0xf8, 0xb1, 0x07, 0x7f } }, { "T2", "T2", "T1", "T1", "T1", "T2 T1 T2" } },
        { "a message, then a SysEx, in one piece", { cat ({ { 0x90, 0x3c, 0x40 }, MakeSysex (3) }) }, { "T2 X1" } },
        { "refused: data bytes outside a SysEx", { d (2), MakeSysex (3) }, { "refused", "X1" } },
        { "refused: going on with a SysEx that never started", { cat ({ d (2), f7 }), f7 }, { "refused", "refused" } },
        { "refused: an F0 inside a piece while one is open", { cat ({ f0, d (2) }), cat ({ d (1), f0, d (1) }), cat ({ d (1), f7 }) }, { "S2", "refused", "E1" } },
        { "refused: a status byte inside a SysEx", { { 0xf0, 0x01, 0x90, 0x3c, 0x40, 0xf7 }, cat ({ f0, d (1) }), { 0x90, 0x3c, 0x40 }, cat ({ d (1), f7 }) }, { "refused", "S1", "refused", "E1" } },
        { "refused: a message cut short, running status", { { 0x90, 0x3c }, { 0x90, 0x3c, 0x40, 0x3e, 0x40 } }, { "refused", "refused" } },
        { "refused: undefined status bytes", { { 0xf4 }, { 0xf5 }, { 0xf9 }, { 0xf0, 0x01, 0xfd, 0xf7 } }, { "refused", "refused", "refused", "refused" } },
        { "an empty piece gives nothing", { {}, MakeSysex (3) }, { "", "X1" } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (PackAndRead (row.pieces), row.expected);
    }
}

TEST (CoreMidiSysexPacker, ResetForgetsAnOpenSysexAndTheListHasRoomForEveryPacket)
{
    CoreMidiSysexPacker packer;
    const auto sysex = MakeSysex (22);
    Words words;

    ASSERT_TRUE (packer.PackPiece (sysex.data(), 8, words));
    EXPECT_TRUE (packer.IsInSysex());
    packer.Reset();
    EXPECT_FALSE (packer.IsInSysex());
    EXPECT_FALSE (packer.PackPiece (sysex.data() + 8, sysex.size() - 8, words));
    EXPECT_EQ (words.size(), 4u);

    // A 512-byte piece in the middle of a SysEx: 86 packets of two words, each with its own
    // time stamp and word count, after the list's protocol and count.
    const auto big = MakeSysex (1002);
    words.clear();
    ASSERT_TRUE (packer.PackPiece (big.data(), 1, words));
    words.clear();
    ASSERT_TRUE (packer.PackPiece (big.data() + 1, 512, words));
    EXPECT_EQ (words.size(), 172u);
    EXPECT_EQ (CoreMidiSysexPacker::GetEventListSize (words), 8u + 86u * (8u + 4u + 8u));
}

TEST (CoreMidiEventListReader, MalformedPacketsGiveNothingAndCutTheSysex)
{
    const auto cat = Concatenate<Words>;
    const auto start = Sysex7 (CoreMidiSysexPacker::Start, { 0x01, 0x02 });
    const auto more = Sysex7 (CoreMidiSysexPacker::Continue, { 0x03 });
    const auto end = Sysex7 (CoreMidiSysexPacker::End, { 0x04 });
    const Words note { 0x20903c40 }, clock { 0x10f80000 };

    struct Row
    {
        const char* what;
        Words words;
        Bytes expected;
        int malformed;
    };

    const Row rows[] = {
        { "a SysEx over three packets", cat ({ start, more, end }), { 0xf0, 0x01, 0x02, 0x03, 0x04, 0xf7 }, 0 },
        { "a clock inside stays in its place", cat ({ start, clock, end }), { 0xf0, 0x01, 0x02, 0xf8, 0x04, 0xf7 }, 0 },
        { "a note ends the SysEx, as in a byte stream", cat ({ start, note, more }), { 0xf0, 0x01, 0x02, 0x90, 0x3c, 0x40 }, 1 },
        { "a new start while one is open gives its F0", cat ({ start, start, end }), { 0xf0, 0x01, 0x02, 0xf0, 0x01, 0x02, 0x04, 0xf7 }, 0 },
        { "utility packets carry nothing", cat ({ { 0x00000000, 0x00200010 }, note }), { 0x90, 0x3c, 0x40 }, 0 },
        { "continue and end without a start", cat ({ more, end }), {}, 2 },
        { "a byte count above six", cat ({ Sysex7 (CoreMidiSysexPacker::Complete, { 1, 2, 3, 4, 5, 6, 7 }), note }), { 0x90, 0x3c, 0x40 }, 1 },
        { "a SysEx byte with its top bit set", Sysex7 (CoreMidiSysexPacker::Complete, { 0x01, 0x90 }), {}, 1 },
        { "a malformed packet cuts the SysEx", cat ({ start, Sysex7 (CoreMidiSysexPacker::Continue, { 0x80 }), end }), { 0xf0, 0x01, 0x02 }, 2 },
        { "a system packet holding a channel status, and F0", { 0x10903c40, 0x10f00000, 0x10f70000 }, {}, 3 },
        { "a channel packet holding a system status, a data byte with its top bit", { 0x20f80000, 0x20903c80 }, {}, 2 },
        { "MIDI 2.0 and data packets are skipped whole", cat ({ { 0x40903c00, 0x12345678 }, { 0x50000000, 0x90909090, 0xf0f0f0f0, 0xf7f7f7f7 }, note }), { 0x90, 0x3c, 0x40 }, 2 },
        { "a packet cut short at the end", { start[0] }, {}, 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        CoreMidiEventListReader reader;
        Bytes bytes;
        EXPECT_EQ (reader.Read (row.words.data(), row.words.size(), bytes), row.malformed == 0);
        EXPECT_EQ (bytes, row.expected);
        EXPECT_EQ (reader.GetNumberOfMalformedPackets(), row.malformed);
    }
}
