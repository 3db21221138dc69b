/*
 * Works out, without waiting, when a transfer offered now would have been taken. Take turns byte
 * counts into a duration and queues it behind the earlier transfers; the caller supplies the clock
 * and does the waiting.
 */
#include "tools/emulator/usb/DrainModel.h"

void DrainModel::SetRate (double bytesPerSecond, int cable) noexcept
{
    if (cable < 0)
        mBytesPerSecond = bytesPerSecond;
    else if (cable < UsbMidiFunction::smNumCables)
        mCableBytesPerSecond[(size_t) cable] = bytesPerSecond;
}

void DrainModel::SetPauses (double pauseMs, juce::int64 everyBytes) noexcept
{
    mPauseMs = pauseMs;
    mPauseEvery = everyBytes;
}

void DrainModel::Reset() noexcept
{
    mTaken = 0;
    mFreeAtMs = 0.0;
    mBusyMs = 0.0;
    mStopped = false;
}

double DrainModel::Take (const CableBytes& cableBytes, double nowMs) noexcept
{
    int bytes = 0;
    auto durationMs = 0.0;

    for (size_t i = 0; i < cableBytes.size(); ++i)
    {
        bytes += cableBytes[i];

        if (mCableBytesPerSecond[i] > 0.0)
            durationMs = juce::jmax (durationMs, cableBytes[i] * 1000.0 / mCableBytesPerSecond[i]);
    }

    // A device that stopped takes no later transfer either: they wait behind the first.
    if (mStopped || (mStopAfter >= 0 && mTaken + bytes > mStopAfter))
    {
        mStopped = true;
        return -1.0;
    }

    if (mBytesPerSecond > 0.0)
        durationMs = juce::jmax (durationMs, bytes * 1000.0 / mBytesPerSecond);

    // Counts the multiples of mPauseEvery that this transfer crosses: with a pause every 1000
    // bytes, going from 900 to 1100 gives 1 - 0, one pause.
    if (mPauseEvery > 0)
        durationMs += (double) ((mTaken + bytes) / mPauseEvery - mTaken / mPauseEvery) * mPauseMs;

    mTaken += bytes;
    mBusyMs += durationMs;
    // Starts when the previous transfer is done, or now if the device has been idle.
    mFreeAtMs = juce::jmax (mFreeAtMs, nowMs) + durationMs;
    return mFreeAtMs;
}
