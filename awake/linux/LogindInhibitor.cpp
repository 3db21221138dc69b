#include "awake/linux/LogindInhibitor.h"

#include "awake/linux/BusConnection.h"

#include <fcntl.h>
#include <unistd.h>

const char* const LogindInhibitor::smWhat = "shutdown:sleep:idle:handle-lid-switch";
const char* const LogindInhibitor::smWhatAllowedToAnyone = "idle";

LogindInhibitor::LogindInhibitor (const juce::String& busAddress, int timeoutMs)
    : mBusAddress (busAddress),
      mTimeoutMs (timeoutMs)
{
}

LogindInhibitor::~LogindInhibitor()
{
    Release();
}

juce::String LogindInhibitor::Take (const juce::String& who, const juce::String& why)
{
    if (IsHeld())
        return {};

    // The descriptor alone holds the lock: the connection goes when it has been handed over.
    BusConnection bus (BusConnection::Kind::System, mBusAddress, mTimeoutMs);

    if (! bus.IsOpen())
        return {};

    for (const auto* what : { smWhat, smWhatAllowedToAnyone })
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int fd = -1;

        const auto r = sd_bus_call_method (bus.Get(),
                                           "org.freedesktop.login1",
                                           "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager",
                                           "Inhibit",
                                           &error,
                                           &reply,
                                           "ssss",
                                           what,
                                           who.toRawUTF8(),
                                           why.toRawUTF8(),
                                           "block");

        if (r >= 0 && sd_bus_message_read (reply, "h", &fd) >= 0)
            mFd = fcntl (fd, F_DUPFD_CLOEXEC, 3);

        // polkit lets an active session block sleep and the lid; anyone else only idle, and it
        // says so as a refusal, or as wanting a password that nobody is asked for here.
        const bool refused = r < 0
                             && (sd_bus_error_has_name (&error, SD_BUS_ERROR_ACCESS_DENIED)
                                 || sd_bus_error_has_name (&error, SD_BUS_ERROR_INTERACTIVE_AUTHORIZATION_REQUIRED));

        sd_bus_message_unref (reply);
        sd_bus_error_free (&error);

        if (IsHeld())
            return what;

        if (! refused)
            break;
    }

    return {};
}

void LogindInhibitor::Release()
{
    if (mFd >= 0)
        close (mFd);

    mFd = -1;
}
