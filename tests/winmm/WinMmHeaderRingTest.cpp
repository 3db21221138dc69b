#include "midi/winmm/WinMmHeaderRing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Result = MidiPlatform::SendResult;

/** The ring in one letter a header: F free, Q queued, D done, S stalled, X failed. */
std::string Describe (const WinMmHeaderRing& ring)
{
    std::string text;

    for (int i = 0; i < ring.GetNumHeaders(); ++i)
        text += "FQDSX"[(int) ring.GetState (i)];

    return text;
}

const char* ToText (Result result)
{
    return result == Result::Sent ? "Sent" : (result == Result::NotYet ? "NotYet" : "Failed");
}
} // namespace

// Three headers and a stall bound of 100 ms, through the steps an output takes; after each, the
// headers' states, whether a piece can be taken now and whether the output has drained.
TEST (WinMmHeaderRingTest, HeadersGoFromFreeToQueuedToDoneAndBackOrStallOrFail)
{
    struct Step
    {
        const char* what;
        std::function<void (WinMmHeaderRing&)> act;
        const char* states;
        Result room;
        Result drained;
    };

    const auto take = [] (double nowMs)
    { return [nowMs] (WinMmHeaderRing& ring)
      { ring.Take (nowMs); }; };
    const auto noneTaken = [] (double nowMs)
    { return [nowMs] (WinMmHeaderRing& ring)
      { EXPECT_EQ (ring.Take (nowMs), -1); }; };

    const std::vector<std::vector<Step>> runs {
        {
            { "new", [] (WinMmHeaderRing&) {}, "FFF", Result::Sent, Result::Sent },
            { "a piece", take (0), "QFF", Result::Sent, Result::NotYet },
            { "two more", [&] (WinMmHeaderRing& r)
              { r.Take (1); r.Take (2); },
              "QQQ",
              Result::NotYet,
              Result::NotYet },
            { "none free", noneTaken (3), "QQQ", Result::NotYet, Result::NotYet },
            { "the second done first", [] (WinMmHeaderRing& r)
              { r.MarkDone (1); },
              "QDQ",
              Result::NotYet,
              Result::NotYet },
            // The next piece waits for the header after the last, not for any free one: order.
            { "the second free", [] (WinMmHeaderRing& r)
              { r.MarkFree (1); },
              "QFQ",
              Result::NotYet,
              Result::NotYet },
            { "the first done", [] (WinMmHeaderRing& r)
              { r.MarkDone (0); },
              "DFQ",
              Result::NotYet,
              Result::NotYet },
            { "the last done: drained", [] (WinMmHeaderRing& r)
              { r.MarkDone (2); },
              "DFD",
              Result::NotYet,
              Result::Sent },
            { "the first free", [] (WinMmHeaderRing& r)
              { r.MarkFree (0); },
              "FFD",
              Result::Sent,
              Result::Sent },
            { "the fourth piece goes first", take (4), "QFD", Result::Sent, Result::NotYet },
            { "within the bound", [] (WinMmHeaderRing& r)
              { r.CheckStalls (104); },
              "QFD",
              Result::Sent,
              Result::NotYet },
            { "past the bound: stalled", [] (WinMmHeaderRing& r)
              { r.CheckStalls (104.5); },
              "SFD",
              Result::Failed,
              Result::Failed },
            { "nothing more is taken", noneTaken (105), "SFD", Result::Failed, Result::Failed },
            // What the reset on close gives back: done, but the output has failed.
            { "a late done changes nothing", [] (WinMmHeaderRing& r)
              { r.MarkDone (0); },
              "SFD",
              Result::Failed,
              Result::Failed },
        },
        {
            { "a piece", take (0), "QFF", Result::Sent, Result::NotYet },
            { "refused by the driver", [] (WinMmHeaderRing& r)
              { r.MarkFailed (0); },
              "XFF",
              Result::Failed,
              Result::Failed },
        },
        {
            { "done long ago", [&] (WinMmHeaderRing& r)
              { r.MarkDone (r.Take (0)); },
              "DFF",
              Result::Sent,
              Result::Sent },
            { "no stall for what is done", [] (WinMmHeaderRing& r)
              { r.CheckStalls (1000); },
              "DFF",
              Result::Sent,
              Result::Sent },
            { "the device gone with nothing queued", [] (WinMmHeaderRing& r)
              { r.FailAll(); },
              "DXF",
              Result::Failed,
              Result::Failed },
        },
        {
            { "two pieces", [] (WinMmHeaderRing& r)
              { r.Take (0); r.Take (1); },
              "QQF",
              Result::Sent,
              Result::NotYet },
            { "the device gone", [] (WinMmHeaderRing& r)
              { r.FailAll(); },
              "XXF",
              Result::Failed,
              Result::Failed },
        },
    };

    for (size_t run = 0; run < runs.size(); ++run)
    {
        WinMmHeaderRing ring (3, 100.0);

        for (const auto& step : runs[run])
        {
            step.act (ring);
            SCOPED_TRACE (std::to_string (run) + ": " + step.what);
            EXPECT_EQ (Describe (ring), step.states);
            EXPECT_STREQ (ToText (ring.GetRoom()), ToText (step.room));
            EXPECT_STREQ (ToText (ring.GetDrained()), ToText (step.drained));
        }
    }
}

TEST (WinMmHeaderRingTest, TheDriverGetsTheQueuedHeadersInTheOrderThePiecesCame)
{
    WinMmHeaderRing ring (3, 100.0);

    // Pieces 1 and 2 in headers 0 and 1; header 0 done and free; piece 3 in header 2, piece 4 in 0.
    ring.Take (0);
    ring.Take (1);
    EXPECT_EQ (ring.GetNextToHand(), 0);
    ring.MarkHanded (0);
    EXPECT_EQ (ring.GetNextToHand(), 1);
    ring.MarkDone (0);
    ring.MarkFree (0);
    ring.Take (2);
    ring.Take (3);
    EXPECT_EQ (ring.GetNextToHand(), 1);
    ring.MarkHanded (1);
    EXPECT_EQ (ring.GetNextToHand(), 2);
    ring.MarkHanded (2);
    EXPECT_EQ (ring.GetNextToHand(), 0);

    // A header done within the driver's call, before it returned, is not handed again.
    ring.MarkDone (0);
    ring.MarkHanded (0);
    EXPECT_EQ (ring.GetNextToHand(), -1);
    EXPECT_EQ (ring.GetDone(), std::vector<int> { 0 });
}

TEST (WinMmHeaderRingTest, AHeaderIsTheDriversFromItsTakingUntilItIsDone)
{
    WinMmHeaderRing ring (3, 100.0);

    // In the call and taken by the driver; one done within its call, before it returned; one
    // refused.
    ring.MarkInCall (ring.Take (0));
    EXPECT_TRUE (ring.IsCallWithDriver());
    EXPECT_EQ (ring.GetNumWithDriver(), 1);
    ring.MarkInCall (-1);
    ring.MarkHanded (0);
    EXPECT_FALSE (ring.IsCallWithDriver());
    EXPECT_EQ (ring.GetNumWithDriver(), 1);

    ring.MarkInCall (ring.Take (1));
    ring.MarkDone (1);
    EXPECT_FALSE (ring.IsCallWithDriver());
    EXPECT_EQ (ring.GetNumWithDriver(), 1);
    ring.MarkInCall (-1);
    ring.MarkHanded (1);

    ring.MarkInCall (ring.Take (2));
    ring.MarkInCall (-1);
    ring.MarkFailed (2);
    EXPECT_EQ (ring.GetNumWithDriver(), 1);

    // Stalled, the header stays the driver's until a reset gives it back; the output stays failed.
    ring.CheckStalls (200);
    EXPECT_EQ (ring.GetNumWithDriver(), 1);
    ring.MarkDone (0);
    EXPECT_EQ (ring.GetNumWithDriver(), 0);
    EXPECT_EQ (Describe (ring), "SDX");
    EXPECT_STREQ (ToText (ring.GetDrained()), "Failed");
}
