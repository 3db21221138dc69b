#pragma once

#include "tools/emulator/usb/UsbMidiFunction.h"

#include <array>

/**
    How fast the device takes what the host sends on its one bulk OUT endpoint, as a device does
    that erases or writes its flash: a rate for the whole endpoint and one for each cable (a
    transfer is taken once the slowest of them allows, so one slow cable holds up the others
    behind it), pauses of some milliseconds after every so many bytes, or a point from which it
    takes nothing more. Counts are MIDI bytes of all cables, from the last Reset.
*/
class DrainModel
{
public:
    using CableBytes = std::array<int, UsbMidiFunction::smNumCables>;

    /** Bytes per second for the whole endpoint (cable -1) or for one cable's bytes; 0 for no
        limit. */
    void SetRate (double bytesPerSecond, int cable = -1) noexcept;

    /** A pause of pauseMs after every everyBytes bytes; everyBytes 0 for none. */
    void SetPauses (double pauseMs, juce::int64 everyBytes) noexcept;

    /** Takes nothing more once that many bytes were taken; negative for never. A device that had
        stopped takes again under a bound it has not reached, as after a restart. */
    void StopAfter (juce::int64 bytes) noexcept
    {
        mStopAfter = bytes;
        mStopped = false;
    }

    /** Counts from now; the settings stay. */
    void Reset() noexcept;

    /** When a transfer with that many bytes of each cable, offered at nowMs, has been taken (in
        the same clock); negative when it never will be. Transfers are taken in the order they
        are offered. */
    double Take (const CableBytes& bytes, double nowMs) noexcept;

    juce::int64 GetBytesTaken() const noexcept { return mTaken; }

    /** The shortest time in which the device could have taken what it took since the last Reset,
        by these settings alone: the time its rates and pauses took, without the moments when
        nothing was offered. */
    double GetLimitMs() const noexcept { return mBusyMs; }

private:
    double mBytesPerSecond = 0.0;
    std::array<double, UsbMidiFunction::smNumCables> mCableBytesPerSecond {};
    double mPauseMs = 0.0;
    juce::int64 mPauseEvery = 0;
    juce::int64 mStopAfter = -1;
    juce::int64 mTaken = 0;
    double mFreeAtMs = 0.0;
    double mBusyMs = 0.0;
    bool mStopped = false;
};
