#include "midi/MidiOutputCloser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
/** A close that waits in the "kernel" until it is let go, as a stalled device's drain does. */
struct BlockedClose
{
    std::function<void()> Make()
    {
        return [this]
        {
            started = true;
            release.wait (-1);
            ended = true;
        };
    }

    bool WaitUntil (const std::atomic<bool>& flag) const
    {
        for (int i = 0; i < 500 && ! flag; ++i)
            juce::Thread::sleep (2);

        return flag;
    }

    juce::WaitableEvent release { true };
    std::atomic<bool> started { false }, ended { false };
};

double MillisecondsSince (double startMs)
{
    return juce::Time::getMillisecondCounterHiRes() - startMs;
}
} // namespace

TEST (MidiOutputCloser, ClosesOffTheCallersThreadAndSaysWhichPortsAreClosing)
{
    BlockedClose audio, graphics;
    MidiOutputCloser closer;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    closer.Close ("24:1", audio.Make());
    closer.Close ("24:2", graphics.Make());
    EXPECT_LT (MillisecondsSince (start), 50.0) << "the caller goes on at once";

    // Side by side, not one after the other: the second drain does not wait for the first.
    EXPECT_TRUE (audio.WaitUntil (audio.started));
    EXPECT_TRUE (graphics.WaitUntil (graphics.started));
    EXPECT_TRUE (closer.IsClosing ("24:1"));
    EXPECT_TRUE (closer.IsClosing ("24:2"));
    EXPECT_FALSE (closer.IsClosing ("24:0"));
    EXPECT_EQ (closer.GetNumClosing(), 2);
    EXPECT_FALSE (closer.WaitUntilIdle (20));

    audio.release.signal();
    EXPECT_TRUE (audio.WaitUntil (audio.ended));

    for (int i = 0; i < 500 && closer.IsClosing ("24:1"); ++i)
        juce::Thread::sleep (2);

    EXPECT_FALSE (closer.IsClosing ("24:1"));
    EXPECT_TRUE (closer.IsClosing ("24:2"));

    graphics.release.signal();
    EXPECT_TRUE (closer.WaitUntilIdle (5000));
    EXPECT_EQ (closer.GetNumClosing(), 0);
}

TEST (MidiOutputCloser, APortClosedTwiceIsClosingUntilBothHaveEnded)
{
    BlockedClose first, second;
    MidiOutputCloser closer;
    closer.Close ("24:1", first.Make());
    closer.Close ("24:1", second.Make());
    ASSERT_TRUE (first.WaitUntil (first.started));
    ASSERT_TRUE (second.WaitUntil (second.started));

    first.release.signal();
    ASSERT_TRUE (first.WaitUntil (first.ended));
    juce::Thread::sleep (20);
    EXPECT_TRUE (closer.IsClosing ("24:1"));

    second.release.signal();
    EXPECT_TRUE (closer.WaitUntilIdle (5000));
    EXPECT_FALSE (closer.IsClosing ("24:1"));
}

TEST (MidiOutputCloser, GoingAwayWaitsOnlyABoundForACloseThatHangs)
{
    auto hanging = std::make_unique<BlockedClose>();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    {
        MidiOutputCloser closer (100);
        closer.Close ("24:1", hanging->Make());
        ASSERT_TRUE (hanging->WaitUntil (hanging->started));
    }

    const auto waited = MillisecondsSince (start);
    EXPECT_GE (waited, 90.0);
    EXPECT_LT (waited, 1000.0) << "a process on its way out is not kept for the kernel's 10 s";
    EXPECT_FALSE (hanging->ended);

    // The close ends on its own afterwards, with the closer gone.
    hanging->release.signal();
    EXPECT_TRUE (hanging->WaitUntil (hanging->ended));
    juce::Thread::sleep (20);

    // And a closer whose closes end in time goes at once.
    const auto quick = juce::Time::getMillisecondCounterHiRes();
    {
        MidiOutputCloser closer;
        closer.Close ("24:2", [] {});
    }
    EXPECT_LT (MillisecondsSince (quick), (double) MidiOutputCloser::smWaitOnDestructionMs);
}

TEST (MidiOutputCloser, AClosingThatWillNotWaitEndsBeforeTheCallReturns)
{
    MidiOutputCloser closer;
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;

    closer.CloseNowOrLater ("24:1", false, [&]
                            { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ (ranOn, caller);
    EXPECT_FALSE (closer.IsClosing ("24:1")) << "the port can be opened again at once";
    EXPECT_FALSE (closer.IsClosingAny());

    BlockedClose draining;
    closer.CloseNowOrLater ("24:2", true, draining.Make());
    EXPECT_TRUE (closer.IsClosing ("24:2"));
    EXPECT_TRUE (closer.IsClosingAny());
    ASSERT_TRUE (draining.WaitUntil (draining.started));

    draining.release.signal();
    EXPECT_TRUE (closer.WaitUntilIdle (5000));
    EXPECT_FALSE (closer.IsClosingAny());
}
