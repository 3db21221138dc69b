#pragma once

#include <juce_core/juce_core.h>

/**
    logind's inhibitor lock on the system bus: while the descriptor logind hands out is open, the
    system does not sleep, shut down or act on the lid switch, and the session is not taken for
    idle. logind drops the lock when the descriptor closes, also when the process ends.
*/
class LogindInhibitor
{
public:
    /** What the lock blocks, and what is left when the system will not let us block that. */
    static const char* const smWhat;
    static const char* const smWhatAllowedToAnyone;

    /** busAddress: the system bus's address; empty for the system's own. */
    LogindInhibitor (const juce::String& busAddress, int timeoutMs);
    ~LogindInhibitor();

    /** Takes the lock; answers what it blocks, empty when logind gave none. */
    juce::String Take (const juce::String& who, const juce::String& why);
    void Release();

    bool IsHeld() const noexcept { return mFd >= 0; }

private:
    const juce::String mBusAddress;
    const int mTimeoutMs;
    int mFd = -1;

    JUCE_DECLARE_NON_COPYABLE (LogindInhibitor)
};
