#pragma once

#include "awake/linux/BusConnection.h"

#include <memory>
#include <vector>

/**
    A D-Bus bus of the test's own (a dbus-daemon on a socket in a folder of the test's), with
    python3-dbusmock's stand-ins of services on it; all of them end with it. Calls made here to
    the bus go over a connection of the test's own.
*/
class MockBus
{
public:
    /** One inhibitor lock that logind's stand-in lists. */
    struct Inhibitor
    {
        juce::String what, who, why, mode;
    };

    /** system: the stand-ins take it for the system bus (logind's is there). */
    MockBus (const juce::File& folder, const juce::String& name, bool system);
    ~MockBus();

    bool IsRunning() const { return mDaemon != nullptr; }
    juce::String GetAddress() const { return mAddress; }

    /** Starts python3-dbusmock with these arguments (after "-m dbusmock"), its calls written to
        the returned log file, and waits until it owns busName. */
    juce::File StartMock (const juce::StringArray& arguments, const juce::String& busName);

    /** Gives a stand-in a method of that code (python3-dbusmock's AddMethod). */
    bool AddMethod (const juce::String& busName, const juce::String& path, const juce::String& interface, const juce::String& method, const juce::String& inSignature, const juce::String& outSignature, const juce::String& code);

    /** What logind's stand-in lists now. */
    std::vector<Inhibitor> ListInhibitors();

    /** Whether the service has an object at that path. */
    bool HasObject (const juce::String& busName, const juce::String& path);

    /** How many connections the bus has, the test's own among them. */
    int CountConnections();

    /** The system's python3, whose modules python3-dbusmock is for. */
    static juce::String GetPython();

private:
    sd_bus* GetConnection();

    juce::File mFolder;
    juce::String mName;
    juce::File mSocket;
    juce::String mAddress;
    bool mSystem;
    std::unique_ptr<juce::ChildProcess> mDaemon;
    std::vector<std::unique_ptr<juce::ChildProcess>> mMocks;
    std::unique_ptr<BusConnection> mConnection;
};
