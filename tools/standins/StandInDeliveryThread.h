#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

/**
    A thread of a stand-in's MIDI service that runs what is queued, one at a time, in order: as the
    system's service hands bytes over on a thread of its own.

    Each item may name what it delivers to, so that the object's disposal can wait for a delivery
    to it that is under way. For the tests it can fall behind: each item first waits the delay,
    and a bound on the queue drops a whole message (all of its items) that does not fit, counted.
*/
class StandInDeliveryThread
{
public:
    using Item = std::function<void()>;

    /** What an item delivers to; 0 for nothing in particular. */
    using Target = std::uint64_t;

    StandInDeliveryThread();
    ~StandInDeliveryThread();

    /** Queues one item. */
    void Push (Item item);

    /** Queues the items of one message, all or (past the bound) none; false if dropped. */
    bool PushMessage (std::vector<std::pair<Target, Item>> items);

    /** Returns once no item for the target is running, unless called on this thread. */
    void WaitNotDelivering (Target target);

    /** Returns once everything queued has run, unless called on this thread. */
    void WaitUntilIdle();

    void SetDelayMs (int delayMs) { mDelayMs = delayMs; }

    /** How many items the queue holds at most; 0: no bound. */
    void SetLimit (size_t items) { mLimit = items; }

    /** Messages dropped at the bound. */
    int GetNumDropped() const { return mDropped; }

    /** No delay, no bound, nothing dropped. */
    void ResetFaults();

private:
    void Run();

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<std::pair<Target, Item>> mQueue;
    Target mDelivering = 0;
    bool mBusy = false;
    bool mStopping = false;
    std::atomic<int> mDelayMs { 0 };
    std::atomic<size_t> mLimit { 0 };
    std::atomic<int> mDropped { 0 };
    std::thread mThread;
};
