#pragma once

#include "awake/linux/BusConnection.h"

#include <memory>

/**
    The desktop session's own lock against suspend and idle, on the session bus: gnome-session's
    where it runs (GNOME's power daemon asks it, not logind, before it suspends an idle session),
    the desktop portal's elsewhere (the way from a sandbox). Both drop the lock when our connection
    to the bus goes, so it stays open while the lock is held.
*/
class SessionInhibitor
{
public:
    enum class Service
    {
        None,
        GnomeSession,
        Portal
    };

    /** Suspend and idle, in the flags of both services. */
    static constexpr juce::uint32 smFlags = 4 | 8;

    /** busAddress: the session bus's address; empty for this session's own. */
    SessionInhibitor (const juce::String& busAddress, int timeoutMs);
    ~SessionInhibitor();

    /** Takes the lock; answers whose it is. */
    Service Take (const juce::String& who, const juce::String& why);
    void Release();

    Service GetService() const noexcept { return mService; }

private:
    Service TakeGnomeSessions (const juce::String& who, const juce::String& why, bool& absent);
    Service TakePortals (const juce::String& why);

    const juce::String mBusAddress;
    const int mTimeoutMs;
    std::unique_ptr<BusConnection> mBus;
    Service mService = Service::None;
    juce::uint32 mCookie = 0;
    juce::String mRequestPath;

    JUCE_DECLARE_NON_COPYABLE (SessionInhibitor)
};
