#include "midi/coremidi/CoreMidiPacketListBuilder.h"
#include "tests/coremidi/CoreMidiTestSupport.h"

#include <gtest/gtest.h>

using namespace CoreMidiTestSupport;

namespace
{
using Spans = std::vector<std::pair<size_t, size_t>>;

Spans Build (CoreMidiPacketListBuilder& builder, const Bytes& piece, bool& built, size_t& listSize)
{
    std::vector<CoreMidiPacketListBuilder::Span> spans;
    built = builder.BuildPiece (piece.data(), piece.size(), spans);
    listSize = CoreMidiPacketListBuilder::GetListSize (spans);
    Spans result;
    size_t next = 0;

    // In order, covering the piece exactly, each within a packet's 16-bit length.
    for (const auto& span : spans)
    {
        EXPECT_EQ (span.offset, next);
        EXPECT_GT (span.size, 0u);
        EXPECT_LE (span.size, 65535u);
        next = span.offset + span.size;
        result.emplace_back (span.offset, span.size);
    }

    EXPECT_EQ (next, built ? piece.size() : 0u);
    return result;
}
} // namespace

TEST (CoreMidiPacketListBuilder, PacketsCoverEachPieceInOrderWithinTheLimits)
{
    struct Row
    {
        const char* what;
        std::vector<Bytes> pieces;
        std::vector<Spans> expected;
        std::vector<size_t> listSizes;
    };

    const auto sysex = MakeSysex (1024);
    const auto huge = MakeSysex (70002);

    const Row rows[] = {
        { "the sender's pieces of one SysEx: a packet each", Cut (sysex, 512), { { { 0, 512 } }, { { 0, 512 } } }, { 4 + 524, 4 + 524 } },
        { "a short piece: its packet starts on a 4-byte boundary", { MakeSysex (3) }, { { { 0, 3 } } }, { 4 + 16 } },
        { "a real-time byte inside a SysEx is a packet of its own", { { 0xf0, 0x01, 0xf8, 0x02, 0xf7 } }, { { { 0, 2 }, { 2, 1 }, { 3, 2 } } }, { 4 + 12 + 12 + 12 } },
        { "whole messages a packet each, then a SysEx", { { 0x90, 0x3c, 0x40, 0xf8, 0xc0, 0x01, 0xf0, 0x01 } }, { { { 0, 3 }, { 3, 1 }, { 4, 2 }, { 6, 2 } } }, { 4 + 16 + 12 + 12 + 12 } },
        { "a run longer than a packet goes on in the next", { huge }, { { { 0, 65535 }, { 65535, 4467 } } }, { 4 + 65548 + 4480 } },
        { "refused as by the packer: data outside a SysEx", { { 0x01, 0x02 }, { 0xf0, 0x90, 0x3c, 0x40 } }, { {}, {} }, { 4, 4 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        CoreMidiPacketListBuilder builder;

        for (size_t i = 0; i < row.pieces.size(); ++i)
        {
            bool built = false;
            size_t listSize = 0;
            EXPECT_EQ (Build (builder, row.pieces[i], built, listSize), row.expected[i]);
            EXPECT_EQ (built, ! row.expected[i].empty());
            EXPECT_EQ (listSize, row.listSizes[i]);
        }
    }
}
