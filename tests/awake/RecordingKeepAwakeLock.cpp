/*
 * Counts the takes and releases of a lock in a Record shared with the test; held and the counters
 * change before onChange runs, so a callback reads the new state.
 */
#include "tests/awake/RecordingKeepAwakeLock.h"

RecordingKeepAwakeLock::RecordingKeepAwakeLock (std::shared_ptr<Record> record)
    : mRecord (std::move (record))
{
}

RecordingKeepAwakeLock::~RecordingKeepAwakeLock()
{
    // A lock deleted while held counts one release; one already let go adds none.
    Release();
}

void RecordingKeepAwakeLock::Acquire()
{
    if (mRecord->held)
    {
        ++mRecord->takenWhileHeld;
        return;
    }

    mRecord->held = true;
    ++mRecord->taken;

    if (mRecord->onChange)
        mRecord->onChange (true);
}

void RecordingKeepAwakeLock::Release()
{
    if (! mRecord->held)
        return;

    mRecord->held = false;
    ++mRecord->released;

    if (mRecord->onChange)
        mRecord->onChange (false);
}

juce::String RecordingKeepAwakeLock::Describe() const
{
    return mRecord->held ? "the test's record" : "nothing";
}
