#include "StandInDeliveryThread.h"

#include <chrono>

StandInDeliveryThread::StandInDeliveryThread()
    : mThread ([this]
               { Run(); })
{
}

StandInDeliveryThread::~StandInDeliveryThread()
{
    {
        const std::lock_guard<std::mutex> lock (mMutex);
        mStopping = true;
    }

    mChanged.notify_all();
    mThread.join();
}

void StandInDeliveryThread::Push (Item item)
{
    PushMessage ({ { 0, std::move (item) } });
}

bool StandInDeliveryThread::PushMessage (std::vector<std::pair<Target, Item>> items)
{
    {
        const std::lock_guard<std::mutex> lock (mMutex);
        const size_t limit = mLimit;

        if (limit > 0 && mQueue.size() + items.size() > limit)
        {
            ++mDropped;
            return false;
        }

        for (auto& item : items)
            mQueue.push_back (std::move (item));
    }

    mChanged.notify_all();
    return true;
}

void StandInDeliveryThread::WaitNotDelivering (Target target)
{
    if (std::this_thread::get_id() == mThread.get_id())
        return;

    std::unique_lock<std::mutex> lock (mMutex);
    mChanged.wait (lock, [&]
                   { return mDelivering != target; });
}

void StandInDeliveryThread::WaitUntilIdle()
{
    if (std::this_thread::get_id() == mThread.get_id())
        return;

    std::unique_lock<std::mutex> lock (mMutex);
    mChanged.wait (lock, [&]
                   { return mQueue.empty() && ! mBusy; });
}

void StandInDeliveryThread::ResetFaults()
{
    mDelayMs = 0;
    mLimit = 0;
    mDropped = 0;
}

void StandInDeliveryThread::Run()
{
    std::unique_lock<std::mutex> lock (mMutex);

    for (;;)
    {
        mChanged.wait (lock, [&]
                       { return mStopping || ! mQueue.empty(); });

        if (mStopping)
            return;

        auto item = std::move (mQueue.front());
        mQueue.pop_front();
        mDelivering = item.first;
        mBusy = true;
        const int delay = mDelayMs;
        lock.unlock();

        if (delay > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (delay));

        item.second();

        lock.lock();
        mDelivering = 0;
        mBusy = false;
        mChanged.notify_all();
    }
}
