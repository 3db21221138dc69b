#include "midi/AlsaRawMidiWriter.h"

#include <gtest/gtest.h>

namespace
{
using SendResult = MidiPlatform::SendResult;
constexpr double stall = AlsaRawMidiWriter::smStallTimeoutMs;
} // namespace

// What a writer makes of the room the kernel's 4096-byte buffer reports, without a card: two
// writers of one card, as the Control and Graphics cables of one device.
TEST (AlsaRawMidiWriter, WritesOnlyWholePiecesAndFailsOnlyWhenTheWholeCardStalls)
{
    struct Step
    {
        const char* what;
        int writer;
        size_t room;
        size_t size;
        double timeMs;
        SendResult expected;
    };

    const Step steps[] = {
        { "an empty buffer takes a piece", 0, 4096, 512, 0.0, SendResult::Sent },
        { "a piece that fits exactly", 0, 512, 512, 10.0, SendResult::Sent },
        { "one byte short: nothing of it goes", 0, 511, 512, 20.0, SendResult::NotYet },
        { "no drain, but not for long yet", 0, 0, 512, 20.0 + stall - 1.0, SendResult::NotYet },
        { "the other cable drains: the device is alive", 1, 4096, 512, 15000.0, SendResult::Sent },
        { "the other cable drains again", 1, 4096, 512, 19000.0, SendResult::Sent },
        { "so this cable only waits its turn", 0, 0, 512, 20.0 + stall + 100.0, SendResult::NotYet },
        { "the other cable has stopped draining", 1, 3584, 4096, 19000.0 + stall - 100.0, SendResult::NotYet },
        { "nothing drained anywhere for the bound", 0, 0, 512, 19000.0 + stall, SendResult::Failed },
        { "a stalled writer stays failed, even with room", 0, 4096, 512, 19000.0 + stall + 1.0, SendResult::Failed },
        { "larger than the buffer can never go", 1, 4096, 4097, 19000.0 + stall + 2.0, SendResult::Failed },
    };

    const auto activity = std::make_shared<std::atomic<double>> (0.0);
    AlsaRawMidiWriter control (nullptr, activity);
    AlsaRawMidiWriter graphics (nullptr, activity);
    AlsaRawMidiWriter* writers[] = { &control, &graphics };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        EXPECT_EQ (writers[step.writer]->Offer (step.room, step.size, step.timeMs), step.expected);
    }
}
