#include "awake/linux/SessionInhibitor.h"

namespace
{
const char* const gnomeSessionName = "org.gnome.SessionManager";
const char* const gnomeSessionPath = "/org/gnome/SessionManager";
const char* const portalName = "org.freedesktop.portal.Desktop";
const char* const portalPath = "/org/freedesktop/portal/desktop";
} // namespace

SessionInhibitor::SessionInhibitor (const juce::String& busAddress, int timeoutMs)
    : mBusAddress (busAddress),
      mTimeoutMs (timeoutMs)
{
}

SessionInhibitor::~SessionInhibitor()
{
    Release();
}

SessionInhibitor::Service SessionInhibitor::Take (const juce::String& who, const juce::String& why)
{
    if (mService != Service::None)
        return mService;

    mBus = std::make_unique<BusConnection> (BusConnection::Kind::Session, mBusAddress, mTimeoutMs);

    if (mBus->IsOpen())
    {
        bool absent = false;
        mService = TakeGnomeSessions (who, why, absent);

        if (mService == Service::None && absent)
            mService = TakePortals (why);
    }

    if (mService == Service::None)
        mBus.reset();

    return mService;
}

SessionInhibitor::Service SessionInhibitor::TakeGnomeSessions (const juce::String& who, const juce::String& why, bool& absent)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;

    // No window of ours to name (0): the lock is the program's, not a window's.
    const auto r = sd_bus_call_method (mBus->Get(),
                                       gnomeSessionName,
                                       gnomeSessionPath,
                                       gnomeSessionName,
                                       "Inhibit",
                                       &error,
                                       &reply,
                                       "susu",
                                       who.toRawUTF8(),
                                       (juce::uint32) 0,
                                       why.toRawUTF8(),
                                       smFlags);

    const auto taken = r >= 0 && sd_bus_message_read (reply, "u", &mCookie) >= 0;

    absent = r < 0
             && (sd_bus_error_has_name (&error, SD_BUS_ERROR_SERVICE_UNKNOWN)
                 || sd_bus_error_has_name (&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER));

    sd_bus_message_unref (reply);
    sd_bus_error_free (&error);

    return taken ? Service::GnomeSession : Service::None;
}

SessionInhibitor::Service SessionInhibitor::TakePortals (const juce::String& why)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* handle = nullptr;

    // No window to parent a question to (""): the portal asks the user nothing for this.
    const auto r = sd_bus_call_method (mBus->Get(),
                                       portalName,
                                       portalPath,
                                       "org.freedesktop.portal.Inhibit",
                                       "Inhibit",
                                       &error,
                                       &reply,
                                       "sua{sv}",
                                       "",
                                       smFlags,
                                       1,
                                       "reason",
                                       "s",
                                       why.toRawUTF8());

    if (r >= 0 && sd_bus_message_read (reply, "o", &handle) >= 0)
        mRequestPath = handle;

    sd_bus_message_unref (reply);
    sd_bus_error_free (&error);

    return mRequestPath.isNotEmpty() ? Service::Portal : Service::None;
}

void SessionInhibitor::Release()
{
    if (mService == Service::GnomeSession)
        sd_bus_call_method (mBus->Get(), gnomeSessionName, gnomeSessionPath, gnomeSessionName, "Uninhibit", nullptr, nullptr, "u", mCookie);
    else if (mService == Service::Portal)
        sd_bus_call_method (mBus->Get(), portalName, mRequestPath.toRawUTF8(), "org.freedesktop.portal.Request", "Close", nullptr, nullptr, "");

    // Going from the bus ends the lock too, if the call did not.
    mBus.reset();
    mService = Service::None;
    mCookie = 0;
    mRequestPath.clear();
}
