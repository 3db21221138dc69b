#pragma once

#include "midi/MidiPlatform.h"

#include <vector>

/**
    The account of a WinMM output's few MIDIHDRs, each carrying one piece: which are free to take
    the next piece, which are queued (handed over, or about to be, and not yet done), which the
    driver is done with, and whether the output has failed.

    A piece is taken only into a free header, so a piece waits for the driver to give one back and
    none is ever written over while the driver may still read it. The driver may answer that it is
    busy (MIDIERR_NOTREADY): the header stays queued and is handed over again. A header that stays
    queued longer than the stall bound means the device has stopped taking bytes: it is stalled,
    and the output gives Failed from then on, as one whose driver refused a header does.

    Not thread-safe: the output keeps it under its own lock.
*/
class WinMmHeaderRing
{
public:
    enum class State
    {
        Free,
        Queued,
        Done,
        Stalled,
        Failed
    };

    WinMmHeaderRing (int numHeaders, double stallBoundMs);

    /** A free header, queued from nowMs on; -1 when none is free or the output has failed. Headers
        are taken in turn, so that the driver gets them in the order the pieces came. */
    int Take (double nowMs);

    /** The driver is done with the header (MOM_DONE), also with one that has stalled or failed
        meanwhile: it is no longer the driver's, though the output stays failed. */
    void MarkDone (int index);

    /** The header is unprepared and may take a piece again. */
    void MarkFree (int index);

    /** The driver refused the header with an error other than being busy, or the device has gone. */
    void MarkFailed (int index);

    /** The device is gone: every queued header fails. */
    void FailAll();

    /** Queued headers older than the stall bound at nowMs become stalled. */
    void CheckStalls (double nowMs);

    /** Failed once any header has stalled or failed; NotYet while none is free; else Sent. */
    MidiPlatform::SendResult GetRoom() const;

    /** Failed once any header has stalled or failed; NotYet while one is queued; else Sent. */
    MidiPlatform::SendResult GetDrained() const;

    /** The oldest queued header not yet handed to the driver; -1 when there is none. */
    int GetNextToHand() const;

    /** The header goes to the driver now (midiOutLongMsg is called), or with -1 the call has
        returned: the header is the driver's meanwhile, unless done within the call. */
    void MarkInCall (int index);

    /** Whether a call is under way with a header the driver has not given back. */
    bool IsCallWithDriver() const;

    /** The driver took the header (midiOutLongMsg returned); it stays queued until done, and the
        driver's until then. */
    void MarkHanded (int index);

    /** How many headers the driver has, in a call or taken, and has not given back: memory it may
        still write to. */
    int GetNumWithDriver() const;

    State GetState (int index) const { return mStates[(size_t) index]; }
    int GetNumHeaders() const noexcept { return (int) mStates.size(); }

    /** The headers the driver is done with, for unpreparing. */
    std::vector<int> GetDone() const;

    static constexpr int smNumHeaders = 4;

private:
    bool HasFailed() const;

    std::vector<State> mStates;
    std::vector<double> mQueuedSinceMs;
    std::vector<juce::uint64> mOrder;
    std::vector<bool> mHanded;
    std::vector<bool> mGivenBack;
    int mInCall = -1;
    const double mStallBoundMs;
    int mNext = 0;
    juce::uint64 mCount = 0;
};
