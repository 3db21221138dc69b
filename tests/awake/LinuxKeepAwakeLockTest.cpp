#include "awake/linux/LinuxKeepAwakeLock.h"
#include "tests/awake/MockBus.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <iostream>

// The lock against buses of the test's own, with python3-dbusmock's stand-ins of logind (its
// template, which hands out a pipe and lists the lock until its other end closes), gnome-session
// and the desktop portal.

namespace
{
const juce::String who ("Velkor QorvanII Firmware Updater");
const juce::String why (KeepAwakeLock::smReason);

const juce::String logindName ("org.freedesktop.login1");
const juce::String logindPath ("/org/freedesktop/login1");
const juce::String logindInterface ("org.freedesktop.login1.Manager");
const juce::String gnomeSessionName ("org.gnome.SessionManager");
const juce::String gnomeSessionPath ("/org/gnome/SessionManager");
const juce::String portalName ("org.freedesktop.portal.Desktop");
const juce::String portalPath ("/org/freedesktop/portal/desktop");
const juce::String requestPath ("/org/freedesktop/portal/desktop/request/1_1/qv2");

// logind's template hands out a lock to anyone; polkit lets a user who is not in the active
// session block idle only, and says so with AccessDenied.
const juce::String idleOnlyInhibit (R"(import os
from gi.repository import GLib
from dbusmock import mockobject
if args[0] != 'idle':
    raise dbus.exceptions.DBusException('Permission denied', name='org.freedesktop.DBus.Error.AccessDenied')
if not hasattr(mockobject, 'inhibitors'):
    mockobject.inhibitors = []
r, w = os.pipe()
inhibitor = (args[0], args[1], args[2], args[3], 1000, 123456)
mockobject.inhibitors.append(inhibitor)
def dropped(fd, cond, inhibitor=inhibitor, inhibitors=mockobject.inhibitors, os=os):
    os.close(fd)
    inhibitors.remove(inhibitor)
    return False
GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, r, GLib.IO_HUP, dropped)
GLib.idle_add(os.close, w)
ret = w)");

// True only if a single entry matches in all four fields; the scope must be the exact string, so
// "idle" doesn't match a longer list that contains it.
bool Listed (MockBus& bus, const juce::String& what)
{
    for (const auto& inhibitor : bus.ListInhibitors())
        if (inhibitor.what == what && inhibitor.who == who && inhibitor.why == why && inhibitor.mode == "block")
            return true;

    return false;
}

/** Until the condition holds, for at most 3 s: the stand-in hears of a closed pipe on its own time. */
bool Within3s (const std::function<bool()>& condition)
{
    // 300 sleeps of 10 ms make the 3 s; time spent in the condition itself comes on top.
    for (int i = 0; i < 300; ++i)
    {
        if (condition())
            return true;

        juce::Thread::sleep (10);
    }

    // One more look after the last sleep, so a condition that came true during it still counts.
    return condition();
}

// Gives each test its own folder and starts no bus by itself: the tests call StartBuses, some once
// for each case.
class LinuxKeepAwakeLockTest : public ::testing::Test
{
protected:
    // The random 64-bit name keeps test runs at the same time out of each other's folder.
    LinuxKeepAwakeLockTest()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qv2-buses-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~LinuxKeepAwakeLockTest() override
    {
        // Members are destroyed only after this body, so without the resets the folder would be
        // deleted while the buses that were given it still existed.
        system.reset();
        session.reset();
        folder.deleteRecursively();
    }

    // Must return void, because the ASSERT macros leave it with a plain return. Call it before any
    // helper that uses system or session, which are null until then.
    void StartBuses (bool withLogind)
    {
        system = std::make_unique<MockBus> (folder, "system", true);
        session = std::make_unique<MockBus> (folder, "session", false);
        ASSERT_TRUE (system->IsRunning() && session->IsRunning()) << "dbus-daemon";

        if (withLogind)
        {
            ASSERT_NE (system->StartMock ({ "--template", "logind" }, logindName), juce::File()) << "logind's stand-in";
        }
    }

    juce::File StartGnomeSession()
    {
        const auto log = session->StartMock ({ gnomeSessionName, gnomeSessionPath, gnomeSessionName }, gnomeSessionName);
        // The fixed answer 7 is the cookie the lock has to hand back, which the log later shows as
        // "Uninhibit 7".
        session->AddMethod (gnomeSessionName, gnomeSessionPath, gnomeSessionName, "Inhibit", "susu", "u", "ret = 7");
        session->AddMethod (gnomeSessionName, gnomeSessionPath, gnomeSessionName, "Uninhibit", "u", "", "");
        return log;
    }

    juce::File StartPortal()
    {
        const auto log = session->StartMock ({ portalName, portalPath, "org.freedesktop.portal.Inhibit" }, portalName);
        // Inhibit returns the request's path and creates the object there; its Close method
        // removes that same object. A lock that is let go without closing its request therefore
        // leaves the object behind.
        session->AddMethod (portalName, portalPath, "org.freedesktop.portal.Inhibit", "Inhibit", "sua{sv}", "o", "ret = '" + requestPath + "'\n"
                                                                                                                                           "self.AddObject(ret, 'org.freedesktop.portal.Request', {}, [('Close', '', '', 'self.RemoveObject(self.path)')])");
        return log;
    }

    // Passes the addresses explicitly, so the lock talks to the test's buses and a case can point
    // it at a socket of its own.
    std::unique_ptr<LinuxKeepAwakeLock> MakeLock (const juce::String& systemAddress, const juce::String& sessionAddress) const
    {
        return std::make_unique<LinuxKeepAwakeLock> (who, why, systemAddress, sessionAddress);
    }

    // Dereferences both buses, so StartBuses must have run.
    std::unique_ptr<LinuxKeepAwakeLock> MakeLock() const { return MakeLock (system->GetAddress(), session->GetAddress()); }

    /** Acquires, and answers how long that took in ms. */
    static double TimeAcquire (KeepAwakeLock& lock, const char* what)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        lock.Acquire();
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        std::cout << "[ timing   ] " << what << ": Acquire took " << juce::String (ms, 1) << " ms" << std::endl;
        return ms;
    }

    /** The calls a stand-in wrote down, one a line, without their times. */
    static juce::StringArray CallsIn (const juce::File& log)
    {
        juce::StringArray calls;

        // Cuts each line after its first space, which drops the time in front of the call: "12.3
        // Uninhibit 7" becomes "Uninhibit 7". Empty lines, such as the one after the last newline,
        // are skipped.
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.isNotEmpty())
                calls.add (line.fromFirstOccurrenceOf (" ", false, false));

        return calls;
    }

    juce::File folder;
    // Null until StartBuses, and reset by the tests that start new buses for each case.
    std::unique_ptr<MockBus> system, session;
};
} // namespace

TEST_F (LinuxKeepAwakeLockTest, LogindListsTheLockWhileHeldAndNotAfter)
{
    StartBuses (true);
    auto lock = MakeLock();

    // The list starts empty, so the one entry found later can only come from this lock.
    EXPECT_TRUE (system->ListInhibitors().empty());
    TimeAcquire (*lock, "logind");
    EXPECT_EQ (lock->GetLogindWhat(), "shutdown:sleep:idle:handle-lid-switch");

    // What, who, why and mode, as logind shows them to the user.
    ASSERT_EQ (system->ListInhibitors().size(), 1u);
    EXPECT_TRUE (Listed (*system, "shutdown:sleep:idle:handle-lid-switch"));

    lock->Acquire();
    EXPECT_EQ (system->ListInhibitors().size(), 1u) << "one lock however often it is taken";

    lock->Release();
    EXPECT_TRUE (Within3s ([&]
                           { return system->ListInhibitors().empty(); }));
    EXPECT_EQ (lock->Describe(), "nothing");

    // Taken again, and let go by the lock's end.
    lock->Acquire();
    EXPECT_TRUE (Listed (*system, "shutdown:sleep:idle:handle-lid-switch"));
    EXPECT_EQ (lock->Describe(), "logind shutdown:sleep:idle:handle-lid-switch");
    // The new lock is built first, then the assignment destroys the old one, which must let go in
    // its destructor. The new one has acquired nothing, so the list can become empty.
    lock = MakeLock();
    EXPECT_TRUE (Within3s ([&]
                           { return system->ListInhibitors().empty(); }));
}

// Runs every combination of the two session services. Gnome-session wins when both run, the portal
// serves only when alone, and logind's lock is expected in all four cases.
TEST_F (LinuxKeepAwakeLockTest, SessionLockIsGnomeSessionsWhereItRunsAndThePortalsElse)
{
    struct Case
    {
        const char* what;
        bool gnomeSession, portal;
        SessionInhibitor::Service expected;
    };

    const Case cases[] = {
        { "gnome-session", true, false, SessionInhibitor::Service::GnomeSession },
        { "gnome-session and the portal", true, true, SessionInhibitor::Service::GnomeSession },
        { "the portal alone", false, true, SessionInhibitor::Service::Portal },
        { "neither", false, false, SessionInhibitor::Service::None },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StartBuses (true);
        const auto gnomeLog = c.gnomeSession ? StartGnomeSession() : juce::File();
        const auto portalLog = c.portal ? StartPortal() : juce::File();

        const auto lock = MakeLock();
        const auto connectionsBefore = session->CountConnections();
        TimeAcquire (*lock, c.what);
        EXPECT_EQ (lock->GetSessionService(), c.expected);
        EXPECT_TRUE (Listed (*system, "shutdown:sleep:idle:handle-lid-switch")) << "logind's lock beside it";

        // Both services drop a lock when its holder leaves the bus: the connection stays.
        EXPECT_EQ (session->CountConnections(), connectionsBefore + (c.expected != SessionInhibitor::Service::None ? 1 : 0));

        const auto quotedWho = who.quoted();
        const auto quotedWhy = why.quoted();

        // The log writes strings in quotes and numbers bare, in the order of the signature "susu":
        // name, 0, reason, 12.
        const auto inhibit = "Inhibit " + quotedWho + " 0 " + quotedWhy + " 12";

        if (c.gnomeSession)
        {
            // Comparing the whole list also proves there was exactly one call, and no Uninhibit
            // before Release.
            EXPECT_EQ (CallsIn (gnomeLog), juce::StringArray (inhibit));
        }

        if (c.portal && c.expected == SessionInhibitor::Service::Portal)
        {
            // The portal's call carries the reason in its options and has no place for the name,
            // unlike gnome-session's.
            EXPECT_EQ (CallsIn (portalLog), juce::StringArray ("Inhibit \"\" 12 {\"reason\": " + quotedWhy + "}"));
            EXPECT_TRUE (session->HasObject (portalName, requestPath));
        }
        else if (c.portal)
        {
            EXPECT_EQ (CallsIn (portalLog), juce::StringArray()) << "the portal is not asked where gnome-session runs";
        }

        lock->Release();
        // Checked without a wait, unlike logind's list: the session connection must be gone by the
        // time Release returns.
        EXPECT_EQ (session->CountConnections(), connectionsBefore);

        if (c.gnomeSession)
        {
            // The same log is read again and now holds both calls, the second with the cookie 7
            // from the first.
            EXPECT_EQ (CallsIn (gnomeLog), juce::StringArray (inhibit, "Uninhibit 7"));
        }

        if (c.expected == SessionInhibitor::Service::Portal)
        {
            EXPECT_FALSE (session->HasObject (portalName, requestPath)) << "the request was closed";
        }

        // StartBuses builds a new bus before its assignment destroys the old one, and both would
        // use the same folder and name. Resetting here ends the old pair before the next case.
        system.reset();
        session.reset();
    }
}

// Acquire must come back in bounded time whatever the system bus does, and keep whatever part of
// the lock it could get. No session service runs in any case, so None is expected throughout.
TEST_F (LinuxKeepAwakeLockTest, AbsentSilentOrRefusingServicesCostAtMostTheTimeout)
{
    enum class Logind
    {
        NoBus,
        SilentBus,
        Absent,
        Silent,
        RefusesAllButIdle
    };

    struct Case
    {
        const char* what;
        Logind logind;
        // The scope logind should have granted; empty where no lock can be had.
        juce::String held;
        // A lower limit on Acquire's time. 450 ms shows that a silent peer was really waited for;
        // 0 marks the cases with nothing to wait for.
        double atLeastMs;
    };

    const Case cases[] = {
        { "no bus at all", Logind::NoBus, {}, 0.0 },
        { "a bus that takes the connection and says nothing", Logind::SilentBus, {}, 450.0 },
        { "no logind on the bus", Logind::Absent, {}, 0.0 },
        { "a logind that never answers", Logind::Silent, {}, 450.0 },
        { "a logind that lets this user block idle only", Logind::RefusesAllButIdle, "idle", 0.0 },
    };

    // A socket that is listened on and never accepted from: connecting works, the greeting never comes.
    const auto silentSocket = folder.getChildFile ("silent.socket");
    // Opened once, outside the loop, since it holds no state between cases and only the silent-bus
    // case connects to it.
    const auto listener = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    silentSocket.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    ASSERT_EQ (bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    // The kernel completes connections into this queue without an accept, which is what makes the
    // silent bus look alive to a client.
    ASSERT_EQ (listen (listener, 8), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StartBuses (c.logind == Logind::Silent || c.logind == Logind::RefusesAllButIdle);

        // Sleeps 1500 ms before answering, far beyond the 450 ms the case asks for, so the lock
        // has to give up by its own timeout.
        if (c.logind == Logind::Silent)
            system->AddMethod (logindName, logindPath, logindInterface, "Inhibit", "ssss", "h", "import time\ntime.sleep(1.5)\nret = 0");
        else if (c.logind == Logind::RefusesAllButIdle)
            system->AddMethod (logindName, logindPath, logindInterface, "Inhibit", "ssss", "h", idleOnlyInhibit);

        // Nothing ever creates none.socket, so connecting to it fails at once, whereas
        // silent.socket accepts the connection and then stays quiet.
        const auto systemAddress = c.logind == Logind::NoBus       ? "unix:path=" + folder.getChildFile ("none.socket").getFullPathName()
                                   : c.logind == Logind::SilentBus ? "unix:path=" + silentSocket.getFullPathName()
                                                                   : system->GetAddress();
        // Only the first case loses the session bus too. The others keep a live one without
        // services, so at most the system side uses up a timeout and one timeout plus 150 ms is
        // enough for the whole Acquire.
        const auto sessionAddress = c.logind == Logind::NoBus ? systemAddress : session->GetAddress();

        const auto lock = MakeLock (systemAddress, sessionAddress);
        const auto ms = TimeAcquire (*lock, c.what);

        // The update waits no longer than one bounded call for each bus.
        EXPECT_GE (ms, c.atLeastMs);
        EXPECT_LT (ms, LinuxKeepAwakeLock::smTimeoutMs + 150.0);
        // In the refusing case the full scope is denied with AccessDenied, and "idle" shows that
        // the lock asked again for less.
        EXPECT_EQ (lock->GetLogindWhat(), c.held);
        EXPECT_EQ (lock->GetSessionService(), SessionInhibitor::Service::None);

        if (c.held.isNotEmpty())
        {
            EXPECT_TRUE (Listed (*system, c.held)) << "the lock this user may take";
            // The script closes its own copy of the pipe's write end once idle, so the lock's copy
            // is the last one, and closing it is what removes the entry.
            lock->Release();
            EXPECT_TRUE (Within3s ([&]
                                   { return system->ListInhibitors().empty(); }));
        }

        // Letting go of nothing costs nothing.
        const auto releaseStart = juce::Time::getMillisecondCounterHiRes();
        // A second Release in the idle case and the first in the others; either way nothing is
        // held any more.
        lock->Release();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - releaseStart, 50.0);

        system.reset();
        session.reset();
    }

    close (listener);
    // Closing a listening Unix socket leaves its file in place, so the name is removed separately.
    unlink (silentSocket.getFullPathName().toRawUTF8());
}
