#include "tests/awake/MockBus.h"

#include <unistd.h>

MockBus::MockBus (const juce::File& folder, const juce::String& name, bool system)
    : mFolder (folder),
      mName (name),
      mSystem (system)
{
    // A name of its own, since a daemon that was killed leaves its socket behind; plain letters and
    // digits, which an address takes unescaped.
    static int instances = 0;
    mSocket = mFolder.getChildFile (name + juce::String (++instances) + ".socket");
    mAddress = "unix:path=" + mSocket.getFullPathName();

    auto daemon = std::make_unique<juce::ChildProcess>();

    // With --nofork the daemon stays the child process itself, so that the kill in the destructor
    // reaches it.
    if (! daemon->start (juce::StringArray { "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + mAddress }, 0))
        return;

    // Sleeps at most 500 times 10 ms, so 5 seconds, for the daemon to make its socket.
    for (int i = 0; i < 500 && ! mSocket.exists(); ++i)
        juce::Thread::sleep (10);

    // Otherwise mDaemon stays null, which is how IsRunning tells that the bus did not come up.
    if (mSocket.exists())
        mDaemon = std::move (daemon);
}

MockBus::~MockBus()
{
    mConnection.reset();

    for (auto& mock : mMocks)
        mock->kill();

    if (mDaemon != nullptr)
        mDaemon->kill();

    // JUCE's folder walk sees no sockets: the folder would not go without this.
    unlink (mSocket.getFullPathName().toRawUTF8());
}

juce::String MockBus::GetPython()
{
    return "/usr/bin/python3";
}

juce::File MockBus::StartMock (const juce::StringArray& arguments, const juce::String& busName)
{
    const auto log = mFolder.getNonexistentChildFile (busName, ".log");
    // env sets the address for this child alone and leaves the test's own environment as it was.
    // The variable and the --system or --session option both follow mSystem and have to agree, or
    // dbusmock would look for the other bus.
    juce::StringArray command { "env",
                                juce::String (mSystem ? "DBUS_SYSTEM_BUS_ADDRESS=" : "DBUS_SESSION_BUS_ADDRESS=") + mAddress,
                                GetPython(),
                                "-m",
                                "dbusmock",
                                mSystem ? "--system" : "--session",
                                "-l",
                                log.getFullPathName() };
    command.addArray (arguments);

    auto mock = std::make_unique<juce::ChildProcess>();

    if (! mock->start (command, 0))
        return {};

    // Stored before the wait, so that the destructor kills it even if the name is not owned in
    // time.
    mMocks.push_back (std::move (mock));

    for (int i = 0; i < 1000; ++i)
    {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int owned = 0;

        if (sd_bus_call_method (GetConnection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s", busName.toRawUTF8()) >= 0)
            sd_bus_message_read (reply, "b", &owned);

        sd_bus_message_unref (reply);
        sd_bus_error_free (&error);

        if (owned)
            return log;

        juce::Thread::sleep (10);
    }

    return {};
}

bool MockBus::AddMethod (const juce::String& busName, const juce::String& path, const juce::String& interface, const juce::String& method, const juce::String& inSignature, const juce::String& outSignature, const juce::String& code)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const auto r = sd_bus_call_method (GetConnection(), busName.toRawUTF8(), path.toRawUTF8(), "org.freedesktop.DBus.Mock", "AddMethod", &error, nullptr, "sssss", interface.toRawUTF8(), method.toRawUTF8(), inSignature.toRawUTF8(), outSignature.toRawUTF8(), code.toRawUTF8());
    sd_bus_error_free (&error);
    return r >= 0;
}

std::vector<MockBus::Inhibitor> MockBus::ListInhibitors()
{
    std::vector<Inhibitor> inhibitors;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;

    if (sd_bus_call_method (GetConnection(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply, "") >= 0
        && sd_bus_message_enter_container (reply, 'a', "(ssssuu)") > 0)
    {
        const char *what, *who, *why, *mode;
        uint32_t uid, pid;

        // The strings point into reply, so they are copied before the unref below; uid and pid are
        // read because the signature has them, then dropped. A failed call gives an empty list,
        // just as no locks would.
        while (sd_bus_message_read (reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
            inhibitors.push_back ({ what, who, why, mode });
    }

    sd_bus_message_unref (reply);
    sd_bus_error_free (&error);
    return inhibitors;
}

bool MockBus::HasObject (const juce::String& busName, const juce::String& path)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Asked for its success alone: a missing path or service gives an error, hence false.
    const auto r = sd_bus_call_method (GetConnection(), busName.toRawUTF8(), path.toRawUTF8(), "org.freedesktop.DBus.Mock", "GetCalls", &error, nullptr, "");
    sd_bus_error_free (&error);
    return r >= 0;
}

int MockBus::CountConnections()
{
    int connections = 0;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;

    if (sd_bus_call_method (GetConnection(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", &error, &reply, "") >= 0
        && sd_bus_message_enter_container (reply, 'a', "s") > 0)
    {
        const char* name;

        // A connection has one unique name, which begins with a colon, and may own others: of
        // :1.0, :1.1 and org.freedesktop.login1, two are counted.
        while (sd_bus_message_read (reply, "s", &name) > 0)
            if (name[0] == ':')
                ++connections;
    }

    sd_bus_message_unref (reply);
    sd_bus_error_free (&error);
    return connections;
}

// Kept open, so that polling adds one connection to CountConnections, not one for each call.
sd_bus* MockBus::GetConnection()
{
    // The stand-ins answer in their own time: a longer bound than the lock's.
    if (mConnection == nullptr)
        mConnection = std::make_unique<BusConnection> (BusConnection::Kind::Session, mAddress, 5000);

    return mConnection->Get();
}
