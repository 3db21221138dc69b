#pragma once

#include "awake/KeepAwakeLock.h"

/**
    The keep-awake lock on macOS: an activity of the process that the user started and whose
    timing matters, so that App Nap does not throttle the timers of a hidden window, idle sleep
    waits, and the timers get the system's best precision, until the activity ends.
*/
class MacKeepAwakeLock : public KeepAwakeLock
{
public:
    explicit MacKeepAwakeLock (const juce::String& reason);
    ~MacKeepAwakeLock() override;

    void Acquire() override;
    void Release() override;
    juce::String Describe() const override;

private:
    const juce::String mReason;

    /** The activity's token, retained, while held. */
    const void* mActivity = nullptr;
};
