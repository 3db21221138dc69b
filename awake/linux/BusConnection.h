#pragma once

#include <juce_core/juce_core.h>

#include <systemd/sd-bus.h>

/**
    A connection to a D-Bus bus whose every step is bounded: connecting waits at most the
    timeout for the bus to accept us, and every method call made on it waits at most the same
    for its answer. A bus that is not there, or does not answer in time, leaves it closed.
*/
class BusConnection
{
public:
    enum class Kind
    {
        System,
        Session
    };

    /** address: a D-Bus address; empty for the bus of that kind that this session uses. */
    BusConnection (Kind kind, const juce::String& address, int timeoutMs);
    ~BusConnection();

    bool IsOpen() const noexcept { return mBus != nullptr; }
    sd_bus* Get() const noexcept { return mBus; }

private:
    sd_bus* mBus = nullptr;

    JUCE_DECLARE_NON_COPYABLE (BusConnection)
};
