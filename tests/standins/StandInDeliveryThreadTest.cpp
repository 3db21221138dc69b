#include "StandInDeliveryThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace
{
/** An item that runs until it is let go. */
struct HeldItem
{
    // The item refers to this object, which must outlive it, and can run once only, as a promise
    // takes one value.
    StandInDeliveryThread::Item Make()
    {
        return [this]
        {
            started.set_value();
            release.get_future().wait();
        };
    }

    std::promise<void> started, release;
};
} // namespace

TEST (StandInDeliveryThread, RunsInOrderAndPastTheBoundDropsAWholeMessage)
{
    StandInDeliveryThread thread;
    std::mutex mutex;
    std::vector<int> ran;
    const auto record = [&] (int n)
    {
        return [&, n]
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ran.push_back (n);
        };
    };

    // Held on the first item, so that the queue fills.
    HeldItem held;
    thread.Push (held.Make());
    held.started.get_future().wait();

    thread.SetLimit (3);
    // Two are queued behind the held item, which does not count towards the limit. Two more would
    // make four, so neither is taken; a single one makes three and fits. The drop counts once, as
    // a message.
    EXPECT_TRUE (thread.PushMessage ({ { 0, record (1) }, { 0, record (2) } }));
    EXPECT_FALSE (thread.PushMessage ({ { 0, record (3) }, { 0, record (4) } })) << "two more do not fit in three";
    EXPECT_TRUE (thread.PushMessage ({ { 0, record (5) } }));
    EXPECT_EQ (thread.GetNumDropped(), 1);

    held.release.set_value();
    thread.WaitUntilIdle();
    EXPECT_EQ (ran, (std::vector<int> { 1, 2, 5 }));

    thread.ResetFaults();
    EXPECT_EQ (thread.GetNumDropped(), 0);
    // Four at once pass, so ResetFaults has lifted the limit of three as well.
    EXPECT_TRUE (thread.PushMessage ({ { 0, record (6) }, { 0, record (7) }, { 0, record (8) }, { 0, record (9) } }));
    thread.WaitUntilIdle();
    EXPECT_EQ (ran.size(), 7u);
}

TEST (StandInDeliveryThread, AWaitForATargetEndsOnlyOnceItsDeliveryHasEnded)
{
    StandInDeliveryThread thread;
    HeldItem held;
    std::atomic<bool> ended { false };

    thread.PushMessage ({ { 7, [&]
                            {
                                // ended is set after the hold, so a wait that returned too early
                                // would read false.
                                held.Make()();
                                ended = true;
                            } } });
    held.started.get_future().wait();

    // Another target is not held up by it.
    thread.WaitNotDelivering (8);

    auto waited = std::async (std::launch::async, [&]
                              {
                                  thread.WaitNotDelivering (7);
                                  return ended.load(); });
    // A timeout here shows that the wait for target 7 is really blocking.
    EXPECT_EQ (waited.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout);

    held.release.set_value();
    EXPECT_TRUE (waited.get()) << "the wait returned before the delivery had ended";
}

TEST (StandInDeliveryThread, EachItemWaitsTheDelayFirstAndAWaitOnTheThreadItselfReturns)
{
    StandInDeliveryThread thread;
    thread.SetDelayMs (30);
    std::atomic<bool> returned { false };

    const auto start = std::chrono::steady_clock::now();
    thread.Push ([&]
                 {
                     // From inside an item, waiting for the thread would wait for itself.
                     thread.WaitUntilIdle();
                     thread.WaitNotDelivering (0);
                     returned = true; });
    // Two items at 30 ms each account for the 60 ms expected below.
    thread.Push ([] {});
    thread.WaitUntilIdle();

    EXPECT_TRUE (returned);
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (60));
}
