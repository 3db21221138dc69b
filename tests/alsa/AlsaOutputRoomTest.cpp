#include "midi/alsa/AlsaOutputRoom.h"

#include <gtest/gtest.h>

namespace
{
using SendResult = MidiPlatform::SendResult;
constexpr double stall = MidiPlatform::smStallBoundMs;
} // namespace

// What an output makes of the room in the kernel's 4096-byte buffer, without a card: two outputs
// of one card, as the Control and Graphics cables of one device.
TEST (AlsaOutputRoom, SendsOnlyWholePiecesGivesWayToHigherCablesAndFailsOnlyWhenTheWholeCardStalls)
{
    struct Step
    {
        const char* what;
        int output;
        size_t room;
        size_t size;
        double timeMs;
        SendResult expected;
        AlsaOutputRoom::HigherOutputs higher {};
    };

    const Step steps[] = {
        { "an empty buffer takes a piece", 0, 4096, 512, 0.0, SendResult::Sent },
        { "a piece that fits exactly", 0, 512, 512, 10.0, SendResult::Sent },
        { "a higher cable holds bytes: a buffer not yet empty gives way", 0, 3584, 512, 12.0, SendResult::NotYet, { true, 1000 } },
        { "empty, after the higher cables had a piece's worth: it goes", 0, 4096, 512, 13.0, SendResult::Sent, { true, 1000 } },
        { "what they took beyond their turn shortens the next", 0, 4096, 512, 14.0, SendResult::Sent, { true, 1024 } },
        { "then a whole piece's worth again", 0, 4096, 512, 15.0, SendResult::NotYet, { true, 1535 } },
        { "and it goes once they have had it", 0, 4096, 512, 16.0, SendResult::Sent, { true, 1536 } },
        { "one byte short: nothing of it goes", 0, 511, 512, 20.0, SendResult::NotYet },
        { "no drain, but not for long yet", 0, 0, 512, 20.0 + stall - 1.0, SendResult::NotYet },
        { "the other cable sends", 1, 4096, 512, 15000.0, SendResult::Sent },
        { "the other cable has drained: the device is alive", 1, 4096, 512, 19000.0, SendResult::Sent },
        { "so this cable only waits its turn", 0, 0, 512, 20.0 + stall + 100.0, SendResult::NotYet },
        { "the other cable has stopped draining", 1, 3584, 4096, 19000.0 + stall - 100.0, SendResult::NotYet },
        { "nothing drained anywhere for the bound", 0, 0, 512, 19000.0 + stall, SendResult::Failed },
        { "a stalled output stays failed, even with room", 0, 4096, 512, 19000.0 + stall + 1.0, SendResult::Failed },
        { "larger than the buffer can never go", 1, 4096, 4097, 19000.0 + stall + 2.0, SendResult::Failed },
    };

    const auto activity = std::make_shared<std::atomic<double>> (0.0);
    AlsaOutputRoom control (1, 0, 0, activity);
    AlsaOutputRoom graphics (1, 0, 2, activity);
    AlsaOutputRoom* outputs[] = { &control, &graphics };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        EXPECT_EQ (outputs[step.output]->Offer (step.room, 4096, step.size, step.timeMs, step.higher), step.expected);
    }

    // Only the stall counts as the device's: the platform gives that card nothing more.
    EXPECT_TRUE (control.HasStalled());
    EXPECT_FALSE (graphics.HasStalled());
}

TEST (AlsaOutputRoom, ReadsTheRoomOfItsOutputFromTheKernelsAccount)
{
    // As the kernel writes it for a USB MIDI device with three cables, two of them open.
    const juce::String account ("Qorvan mkII\n\n"
                                "Output 0\n  Tx bytes     : 63852\n  Owner PID    : 812\n  Mode         : native\n  Buffer size  : 4096\n  Avail        : 4096\n"
                                "Output 1\n  Tx bytes     : 0\n"
                                "Output 2\n  Tx bytes     : 30720\n  Owner PID    : 907\n  Mode         : native\n  Buffer size  : 4096\n  Avail        : 1024\n"
                                "Input 0\n  Rx bytes     : 37\n  Owner PID    : 812\n  Buffer size  : 4096\n  Avail        : 0\n  Overruns     : 0\n");

    struct Case
    {
        int subdevice;
        bool found;
        size_t room;
        juce::int64 txBytes;
        bool higherHoldBytes;
        juce::int64 higherTxBytes;
        int ownerPid;
    };

    const Case cases[] = { { 0, true, 4096, 63852, true, 30720, 812 },
                           { 1, false, 0, 0, true, 30720, -1 },
                           { 2, true, 1024, 30720, false, 0, 907 },
                           { 3, false, 0, 0, false, 0, -1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.subdevice);
        const auto outputs = AlsaOutputRoom::ParseAccount (account);
        const auto found = outputs.find (c.subdevice);
        EXPECT_EQ (found != outputs.end(), c.found);

        const auto higher = AlsaOutputRoom::GetHigherOutputs (outputs, c.subdevice);
        EXPECT_EQ (higher.holdBytes, c.higherHoldBytes);
        EXPECT_EQ (higher.txBytes, c.higherTxBytes);

        if (found != outputs.end())
        {
            EXPECT_EQ (found->second.room, c.room);
            EXPECT_EQ (found->second.txBytes, c.txBytes);
            EXPECT_EQ (found->second.bufferSize, 4096u);
            EXPECT_EQ (found->second.ownerPid, c.ownerPid);
        }
    }
}
