#include "tools/usb-emulator/DrainModel.h"

void DrainModel::SetPauses (double pauseMs, juce::int64 everyBytes) noexcept
{
    mPauseMs = pauseMs;
    mPauseEvery = everyBytes;
}

void DrainModel::Reset() noexcept
{
    mTaken = 0;
    mFreeAtMs = 0.0;
    mStopped = false;
}

double DrainModel::Take (int bytes, double nowMs) noexcept
{
    // A device that stopped takes no later transfer either: they wait behind the first.
    if (mStopped || (mStopAfter >= 0 && mTaken + bytes > mStopAfter))
    {
        mStopped = true;
        return -1.0;
    }

    auto durationMs = mBytesPerSecond > 0.0 ? bytes * 1000.0 / mBytesPerSecond : 0.0;

    if (mPauseEvery > 0)
        durationMs += (double) ((mTaken + bytes) / mPauseEvery - mTaken / mPauseEvery) * mPauseMs;

    mTaken += bytes;
    mFreeAtMs = juce::jmax (mFreeAtMs, nowMs) + durationMs;
    return mFreeAtMs;
}
