#pragma once

#include <juce_core/juce_core.h>

/**
    How fast the device takes what the host sends on its one bulk OUT endpoint, as a device does
    that erases or writes its flash: a rate for the whole endpoint, pauses of some milliseconds
    after every so many bytes, or a point from which it takes nothing more. Counts are MIDI bytes,
    from the last Reset.
*/
class DrainModel
{
public:
    /** Bytes per second for the whole endpoint; 0 takes everything at once. */
    void SetRate (double bytesPerSecond) noexcept { mBytesPerSecond = bytesPerSecond; }

    /** A pause of pauseMs after every everyBytes bytes; everyBytes 0 for none. */
    void SetPauses (double pauseMs, juce::int64 everyBytes) noexcept;

    /** Takes nothing more once that many bytes were taken; negative for never. */
    void StopAfter (juce::int64 bytes) noexcept { mStopAfter = bytes; }

    /** Counts from now; the settings stay. */
    void Reset() noexcept;

    /** When a transfer of that many bytes, offered at nowMs, has been taken (in the same clock);
        negative when it never will be. Transfers are taken in the order they are offered. */
    double Take (int bytes, double nowMs) noexcept;

    juce::int64 GetBytesTaken() const noexcept { return mTaken; }

private:
    double mBytesPerSecond = 0.0;
    double mPauseMs = 0.0;
    juce::int64 mPauseEvery = 0;
    juce::int64 mStopAfter = -1;
    juce::int64 mTaken = 0;
    double mFreeAtMs = 0.0;
    bool mStopped = false;
};
