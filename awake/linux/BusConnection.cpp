#include "awake/linux/BusConnection.h"

BusConnection::BusConnection (Kind kind, const juce::String& address, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    sd_bus* bus = nullptr;
    int r = 0;

    if (address.isEmpty())
    {
        r = kind == Kind::System ? sd_bus_open_system (&bus) : sd_bus_open_user (&bus);
    }
    else
    {
        r = sd_bus_new (&bus);

        if (r >= 0)
            r = sd_bus_set_address (bus, address.toRawUTF8());

        if (r >= 0)
            r = sd_bus_set_bus_client (bus, 1);

        if (r >= 0)
            r = sd_bus_start (bus);
    }

    if (r >= 0)
        r = sd_bus_set_method_call_timeout (bus, (uint64_t) timeoutMs * 1000);

    // sd-bus would wait for the bus's greeting without a bound of ours before the first call: a bus
    // that takes the connection and then says nothing must not hold the update up.
    while (r >= 0)
    {
        r = sd_bus_is_ready (bus);

        if (r != 0)
            break;

        r = sd_bus_process (bus, nullptr);

        if (r != 0)
            continue;

        const auto remainingMs = deadline - juce::Time::getMillisecondCounterHiRes();

        if (remainingMs <= 0.0)
            r = -ETIMEDOUT;
        else
            r = sd_bus_wait (bus, (uint64_t) (remainingMs * 1000.0));
    }

    if (r > 0)
        mBus = bus;
    else if (bus != nullptr)
        sd_bus_close_unref (bus);
}

BusConnection::~BusConnection()
{
    if (mBus != nullptr)
        sd_bus_close_unref (mBus);
}
