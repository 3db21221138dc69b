#pragma once

#include "awake/KeepAwakeLock.h"
#include "awake/linux/LogindInhibitor.h"
#include "awake/linux/SessionInhibitor.h"

/**
    The keep-awake lock on Linux: logind's inhibitor lock on the system bus, and the desktop
    session's own on the session bus, since on GNOME the first alone does not stop an idle session
    from suspending. Each call waits at most smTimeoutMs; a service that is absent or silent is
    left out.
*/
class LinuxKeepAwakeLock : public KeepAwakeLock
{
public:
    static constexpr int smTimeoutMs = 500;

    /** The buses' addresses: empty for this session's own. */
    LinuxKeepAwakeLock (const juce::String& who,
                        const juce::String& why,
                        const juce::String& systemBusAddress = {},
                        const juce::String& sessionBusAddress = {},
                        int timeoutMs = smTimeoutMs);
    ~LinuxKeepAwakeLock() override;

    void Acquire() override;
    void Release() override;
    juce::String Describe() const override;

    /** What logind's lock blocks while held; empty when there is none. */
    juce::String GetLogindWhat() const { return mLogindWhat; }

    /** Whose session lock is held. */
    SessionInhibitor::Service GetSessionService() const noexcept { return mSession.GetService(); }

private:
    const juce::String mWho;
    const juce::String mWhy;
    LogindInhibitor mLogind;
    SessionInhibitor mSession;
    juce::String mLogindWhat;
    bool mHeld = false;
};
