#pragma once

#include <optional>

/**
    A stand-in's switch that makes the next few calls of one kind fail: each answers the status
    chosen and does nothing else, as a driver that refuses does.

    Not thread-safe: the stand-in keeps it under its own lock.
*/
template <typename Status>
class StandInFailSwitch
{
public:
    /** The next count calls answer status. */
    void FailNext (int count, Status status)
    {
        mCount = count;
        mStatus = status;
    }

    /** The status this call answers, once it is one of those; else nothing, and the call goes on. */
    std::optional<Status> TakeFailure()
    {
        if (mCount <= 0)
            return std::nullopt;

        --mCount;
        return mStatus;
    }

    void Reset() { mCount = 0; }

private:
    int mCount = 0;
    Status mStatus {};
};
