#include "midi/winmm/WinMmPlatform.h"

#include "midi/MidiManager.h"

#include "StandInWinMmDriver.h"

#include "tests/midi/InputCollector.h"
#include "tests/midi/LockWaitingCallback.h"
#include "tests/midi/MakeSysex.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

// The platform over the WinMM stand-in; the output cases in each mode of the driver: synchronous
// (Windows 11's layer), queued (older drivers) and busy (MIDIERR_NOTREADY for a while).

namespace
{
using Bytes = std::vector<juce::uint8>;
using Mode = StandInWinMmDriver::Mode;
using Result = MidiPlatform::SendResult;

StandInWinMmDriver& Driver()
{
    return StandInWinMmDriver::Get();
}

juce::MidiMessage ToMessage (const Bytes& bytes)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}

const char* ToText (Mode mode)
{
    return mode == Mode::Synchronous ? "synchronous" : (mode == Mode::Queued ? "queued" : (mode == Mode::Busy ? "busy" : (mode == Mode::Stalled ? "stalled" : "blocking")));
}

const Mode sendingModes[] = { Mode::Synchronous, Mode::Queued, Mode::Busy };

/** What the device's output ports were given, per port. */
class ReceivedBytes
{
public:
    void Add (int port, const BYTE* data, size_t size)
    {
        const std::lock_guard<std::mutex> lock (mLock);
        auto& bytes = mBytes[(size_t) port];
        bytes.insert (bytes.end(), data, data + size);
    }

    Bytes Get (int port)
    {
        Driver().WaitUntilIdle();
        const std::lock_guard<std::mutex> lock (mLock);
        return mBytes[(size_t) port];
    }

    void Clear()
    {
        const std::lock_guard<std::mutex> lock (mLock);

        for (auto& bytes : mBytes)
            bytes.clear();
    }

private:
    std::mutex mLock;
    std::array<Bytes, 3> mBytes;
};

class WinMmPlatformTest : public ::testing::Test
{
protected:
    void SetUp() override { Driver().ResetFaults(); }

    void TearDown() override
    {
        for (auto device : mDevices)
            Driver().RemoveDevice (device);

        Driver().WaitUntilIdle();
        Driver().ResetFaults();
    }

    /** The device as Windows' USB audio driver names it, after another device. */
    int AddQorvan()
    {
        mDevices.push_back (Driver().AddDevice ({ "Qorvan mkII", "MIDIOUT2 (Qorvan mkII)", "MIDIOUT3 (Qorvan mkII)" },
                                                { "Qorvan mkII", "MIDIIN2 (Qorvan mkII)", "MIDIIN3 (Qorvan mkII)" },
                                                [this] (int port, const BYTE* data, size_t size)
                                                { mReceived.Add (port, data, size); }));
        return mDevices.back();
    }

    static int IndexOf (const juce::StringArray& names, const char* name) { return names.indexOf (name); }

    /** Sends the piece, waiting while the output answers NotYet; counts the waits. */
    static Result SendWhole (MidiPlatform::Output& output, const Bytes& piece, int& notYets, int timeoutMs = 5000)
    {
        for (int waited = 0;; ++waited)
        {
            const auto result = output.SendMessageNow (ToMessage (piece));

            if (result != Result::NotYet || waited >= timeoutMs)
                return result;

            ++notYets;
            juce::Thread::sleep (1);
        }
    }

    static Result WaitDrained (MidiPlatform::Output& output, int timeoutMs = 5000)
    {
        auto result = output.HasDrained();

        for (int waited = 0; result == Result::NotYet && waited < timeoutMs; waited += 2)
        {
            juce::Thread::sleep (2);
            result = output.HasDrained();
        }

        return result;
    }

    static bool WaitClosed (WinMmPlatform& platform, int timeoutMs = 5000)
    {
        for (int waited = 0; platform.IsClosingOutputs() && waited < timeoutMs; waited += 5)
            juce::Thread::sleep (5);

        return ! platform.IsClosingOutputs();
    }

    std::vector<int> mDevices;
    ReceivedBytes mReceived;
};
} // namespace

TEST_F (WinMmPlatformTest, ListsPortsByTheNamingRuleAndNoticesPlugAndUnplug)
{
    WinMmPlatform platform;
    const auto before = platform.GetOutputDeviceNames().size();

    const auto other = Driver().AddDevice ({ "MIDIOUT2 (USB Keyboard)" }, { "USB Keyboard" }, {});
    const auto device = AddQorvan();
    EXPECT_EQ (platform.GetOutputDeviceNames().size(), before + 4);

    const auto outputs = platform.GetOutputDeviceNames();
    const auto inputs = platform.GetInputDeviceNames();
    EXPECT_EQ (juce::StringArray (outputs.begin() + before, outputs.size() - before),
               juce::StringArray ({ "MIDIOUT2 (USB Keyboard)", "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics" }));
    EXPECT_EQ (juce::StringArray (inputs.begin() + (inputs.size() - 4), 4),
               juce::StringArray ({ "USB Keyboard", "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics" }));

    EXPECT_EQ (platform.OpenOutputDevice (outputs.size()), nullptr);
    EXPECT_EQ (platform.OpenInputDevice (0, nullptr), nullptr);
    EXPECT_EQ (platform.OpenOutputDevice (IndexOf (outputs, "Qorvan mkII Audio"))->GetName(), "Qorvan mkII Audio");

    // The identifiers shift as the other device goes; the names follow.
    Driver().RemoveDevice (other);
    EXPECT_EQ (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control"), IndexOf (outputs, "Qorvan mkII Control") - 1);

    Driver().RemoveDevice (device);
    mDevices.clear();
    EXPECT_EQ (platform.GetOutputDeviceNames().size(), before);
    EXPECT_FALSE (platform.GetInputDeviceNames().contains ("Qorvan mkII Control"));
    EXPECT_TRUE (WaitClosed (platform));
}

TEST_F (WinMmPlatformTest, APortOpenedAfterTheIdentifiersShiftedIsThePortAskedFor)
{
    // Two devices listed before ours, each gone between the platform's look at a name and its
    // open: the identifier it looked at then names the next port of ours.
    const auto first = Driver().AddDevice ({ "MIDIOUT2 (USB Keyboard)" }, { "USB Keyboard" }, {});
    const auto second = Driver().AddDevice ({ "Other Synth" }, { "Other Synth" }, {});
    const auto device = AddQorvan();
    WinMmPlatform platform;

    Driver().ChangeBeforeNextOpen ([first]
                                   { Driver().RemoveDevice (first); });
    auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Audio"));
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->GetName(), "Qorvan mkII Audio");

    const auto piece = MakeSysex (512);
    EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Sent);
    EXPECT_EQ (WaitDrained (*output), Result::Sent);
    EXPECT_TRUE (mReceived.Get (1) == piece);
    EXPECT_TRUE (mReceived.Get (2).empty());
    EXPECT_EQ (Driver().GetNumOpenHandles(), 1);

    Driver().ChangeBeforeNextOpen ([second]
                                   { Driver().RemoveDevice (second); });
    InputCollector collector;
    auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Control"), &collector);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->GetName(), "Qorvan mkII Control");
    input->Start();

    // From the port the identifier named after the shift, then from the one asked for.
    const auto audioReply = MakeSysex (35, 1);
    const auto controlReply = MakeSysex (35, 2);
    Driver().SendFromDevice (device, 1, audioReply);
    Driver().SendFromDevice (device, 0, controlReply);
    EXPECT_EQ (collector.WaitFor (1), std::vector<Bytes> { controlReply });
    Driver().WaitUntilIdle();
    EXPECT_EQ (collector.Get(), std::vector<Bytes> { controlReply });
    EXPECT_EQ (Driver().GetNumOpenHandles(), 2);
    input->Stop();
}

TEST_F (WinMmPlatformTest, EveryPieceGoesUnchangedInABufferOfItsOwnInEachMode)
{
    AddQorvan();

    // An image of 124 full pieces and a short last one, as the sender cuts it; a last piece of
    // two bytes; a note and a clock, which a short message would also have carried.
    const auto image = MakeSysex (63852);
    std::vector<Bytes> pieces;

    for (size_t offset = 0; offset < image.size(); offset += 512)
        pieces.emplace_back (image.begin() + (long) offset, image.begin() + (long) juce::jmin (image.size(), offset + 512));

    const auto shortEnd = MakeSysex (514);
    pieces.emplace_back (shortEnd.begin(), shortEnd.begin() + 512);
    pieces.push_back ({ shortEnd[512], 0xf7 });
    pieces.push_back ({ 0x90, 0x40, 0x7f });
    pieces.push_back ({ 0xf8 });

    for (const auto mode : sendingModes)
    {
        SCOPED_TRACE (ToText (mode));
        Driver().SetMode (mode);
        Driver().SetCallDelayMs (mode == Mode::Synchronous ? 0 : 1);
        Driver().SetBusySpell (10, 15);
        WinMmPlatform platform;
        auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Graphics"));
        ASSERT_NE (output, nullptr);

        int notYets = 0;

        for (size_t i = 0; i < pieces.size(); ++i)
            ASSERT_EQ (SendWhole (*output, pieces[i], notYets), Result::Sent) << i;

        EXPECT_EQ (WaitDrained (*output), Result::Sent);

        Bytes expected;

        for (const auto& piece : pieces)
            expected.insert (expected.end(), piece.begin(), piece.end());

        EXPECT_TRUE (mReceived.Get (2) == expected);

        // One call of midiOutLongMsg per piece, each its own length.
        const auto handed = Driver().GetHanded ("MIDIOUT3 (Qorvan mkII)");
        ASSERT_EQ (handed.calls.size(), pieces.size());

        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ (handed.calls[i], pieces[i].size()) << i;

        // The driver's threads take time: the ring fills and the output says so, and busy spells
        // come on top of that.
        if (mode != Mode::Synchronous)
        {
            EXPECT_GT (notYets, 0);
        }

        if (mode == Mode::Busy)
        {
            EXPECT_GT (Driver().GetNumBusyAnswers(), 0);
        }

        // Every buffer done: closed without a reset, which would send the device notes off.
        output.reset();
        EXPECT_TRUE (WaitClosed (platform));
        EXPECT_EQ (Driver().GetHanded ("MIDIOUT3 (Qorvan mkII)").resets, 0);
        EXPECT_EQ (Driver().GetNumOpenHandles(), 0);
        Driver().ClearHanded();
        mReceived.Clear();
    }
}

TEST_F (WinMmPlatformTest, TheCallerNeverWaitsForADriverThatHoldsTheCall)
{
    AddQorvan();

    // Windows 11's layer keeps midiOutLongMsg until the bytes are out: here 200 ms a buffer.
    Driver().SetMode (Mode::Synchronous);
    Driver().SetCallDelayMs (200);
    WinMmPlatform platform;
    auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control"));
    ASSERT_NE (output, nullptr);

    const auto piece = MakeSysex (512);
    auto longestMs = 0.0;
    std::vector<Result> results;

    for (int i = 0; i < WinMmHeaderRing::smNumHeaders + 1; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        results.push_back (output->SendMessageNow (ToMessage (piece)));
        longestMs = juce::jmax (longestMs, juce::Time::getMillisecondCounterHiRes() - start);
    }

    // Every header taken at once, then no room; nothing of this waited for the driver.
    std::vector<Result> expected ((size_t) WinMmHeaderRing::smNumHeaders, Result::Sent);
    expected.push_back (Result::NotYet);
    EXPECT_EQ (results, expected);
    EXPECT_LT (longestMs, 50.0);

    const auto drainStart = juce::Time::getMillisecondCounterHiRes();
    const auto drained = output->HasDrained();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - drainStart, 50.0);
    EXPECT_EQ (drained, Result::NotYet);
    EXPECT_EQ (WaitDrained (*output), Result::Sent);
    EXPECT_EQ (mReceived.Get (0).size(), (size_t) (512 * WinMmHeaderRing::smNumHeaders));

    // Closing returns at once too, while a call is in the driver.
    EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Sent);
    juce::Thread::sleep (20);
    const auto closeStart = juce::Time::getMillisecondCounterHiRes();
    output.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closeStart, 50.0);
    EXPECT_TRUE (platform.IsClosingOutputs());
    EXPECT_EQ (platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control")), nullptr);
    EXPECT_TRUE (WaitClosed (platform));
    EXPECT_NE (platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control")), nullptr);
}

TEST_F (WinMmPlatformTest, ASendToADeviceThatHasGoneFailsAlsoWhenTheDriverGaveItsBuffersBack)
{
    const auto piece = MakeSysex (512);

    for (const auto mode : sendingModes)
    {
        SCOPED_TRACE (ToText (mode));
        const auto device = AddQorvan();
        Driver().SetMode (mode);
        Driver().SetCallDelayMs (mode == Mode::Synchronous ? 0 : 50);
        WinMmPlatform platform;
        auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Audio"));
        ASSERT_NE (output, nullptr);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Sent);
        EXPECT_EQ (WaitDrained (*output), Result::Sent);

        // Pieces still with the driver when the device goes: it gives them back done, and lost.
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Sent);
        Driver().RemoveDevice (device);
        mDevices.clear();
        EXPECT_EQ (output->HasDrained(), Result::Failed);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Failed);
        EXPECT_EQ (output->HasDrained(), Result::Failed);

        // The output stays open, dead, and closes without trouble.
        output.reset();
        EXPECT_TRUE (WaitClosed (platform));
        Driver().WaitUntilIdle();
        EXPECT_EQ (Driver().GetNumOpenHandles(), 0);
        Driver().ResetFaults();
    }
}

TEST_F (WinMmPlatformTest, AStalledDriverFailsOnceAHeaderOutstaysTheBoundAndClosesOffTheCallersThread)
{
    AddQorvan();
    Driver().SetMode (Mode::Stalled);
    WinMmPlatform platform (300.0);
    auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Graphics"));
    ASSERT_NE (output, nullptr);

    const auto piece = MakeSysex (512);

    for (int i = 0; i < WinMmHeaderRing::smNumHeaders; ++i)
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Sent);

    // Slow so far, not stalled; then past the bound, failed for good.
    EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::NotYet);
    EXPECT_EQ (output->HasDrained(), Result::NotYet);
    juce::Thread::sleep (400);
    EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Failed);
    EXPECT_EQ (output->HasDrained(), Result::Failed);
    EXPECT_TRUE (mReceived.Get (2).empty());

    // The close resets (which gives the headers back), unprepares and closes, on the close thread.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    output.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 50.0);
    EXPECT_TRUE (WaitClosed (platform));
    EXPECT_EQ (Driver().GetHanded ("MIDIOUT3 (Qorvan mkII)").resets, 1);
    EXPECT_EQ (Driver().GetNumOpenHandles(), 0);
}

TEST_F (WinMmPlatformTest, AnOutputClosedWithBuffersOutIsResetOnceAndClosedWhenTheDriverHasGivenThemBack)
{
    // A driver that keeps its buffers, or also the call (Windows 11's layer with a device that
    // takes nothing), and gives them back as the reset returns or some time after it, while
    // midiOutUnprepareHeader and midiOutClose answer that buffers are still out; or whose close
    // answers so a while after the last one is back.
    struct Case
    {
        Mode mode;
        int returnDelayMs;
        int closeLingerMs;
    };

    const Case cases[] = { { Mode::Stalled, 0, 0 }, { Mode::Stalled, 300, 0 }, { Mode::Blocking, 0, 0 }, { Mode::Blocking, 300, 0 }, { Mode::Stalled, 0, 300 } };
    const auto piece = MakeSysex (512);
    AddQorvan();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (ToText (c.mode)) + ", given back after " + std::to_string (c.returnDelayMs) + " ms, let go after "
                      + std::to_string (c.closeLingerMs) + " ms more");
        Driver().SetMode (c.mode);
        Driver().SetResetReturnDelayMs (c.returnDelayMs);
        Driver().SetCloseLingerMs (c.closeLingerMs);
        const auto lateMs = c.returnDelayMs + c.closeLingerMs;
        WinMmPlatform platform;
        auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Audio"));
        ASSERT_NE (output, nullptr);

        // Every header with a stalled driver; one in the call a blocking driver keeps, one waiting.
        const size_t handed = c.mode == Mode::Stalled ? (size_t) WinMmHeaderRing::smNumHeaders : 1;

        for (size_t i = 0; i < (c.mode == Mode::Stalled ? handed : 2); ++i)
            EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Sent);

        for (int waited = 0; Driver().GetHanded ("MIDIOUT2 (Qorvan mkII)").calls.size() < handed && waited < 5000; ++waited)
            juce::Thread::sleep (1);

        juce::Thread::sleep (20);
        EXPECT_EQ (Driver().GetHanded ("MIDIOUT2 (Qorvan mkII)").calls.size(), handed);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        output.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 50.0);

        if (lateMs > 0)
        {
            juce::Thread::sleep (lateMs / 2);
            EXPECT_TRUE (platform.IsClosingOutputs());
            EXPECT_EQ (Driver().GetNumOpenHandles(), 1);
        }

        EXPECT_TRUE (WaitClosed (platform));
        EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, (double) lateMs);
        EXPECT_EQ (Driver().GetHanded ("MIDIOUT2 (Qorvan mkII)").resets, 1);
        EXPECT_EQ (Driver().GetNumOpenHandles(), 0);
        EXPECT_TRUE (mReceived.Get (1).empty());

        // The port opens again at once and takes pieces.
        Driver().SetMode (Mode::Synchronous);
        Driver().SetCloseLingerMs (0);
        auto again = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Audio"));
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (again->SendMessageNow (ToMessage (piece)), Result::Sent);
        EXPECT_EQ (WaitDrained (*again), Result::Sent);
        EXPECT_TRUE (mReceived.Get (1) == piece);
        again.reset();
        EXPECT_TRUE (WaitClosed (platform));
        Driver().ClearHanded();
        mReceived.Clear();
    }
}

TEST_F (WinMmPlatformTest, APortTheDriverNeverGivesBackIsGivenUpAtTheBoundAndOpensAgainOnceTheDeviceIsBack)
{
    const auto device = AddQorvan();
    Driver().SetMode (Mode::Blocking);
    Driver().SetResetReturnDelayMs (-1);
    WinMmPlatform platform (300.0);
    auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Graphics"));
    ASSERT_NE (output, nullptr);

    const auto piece = MakeSysex (512);
    EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Sent);

    for (int waited = 0; Driver().GetHanded ("MIDIOUT3 (Qorvan mkII)").calls.empty() && waited < 5000; ++waited)
        juce::Thread::sleep (1);

    // The reset brings nothing back and the call stays in the driver: given up at the bound, the
    // handle left to the driver, the port's memory kept for it.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    output.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 50.0);
    EXPECT_TRUE (WaitClosed (platform));
    const auto closedMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (closedMs, 300.0);
    EXPECT_LT (closedMs, 2000.0);
    EXPECT_EQ (Driver().GetHanded ("MIDIOUT3 (Qorvan mkII)").resets, 1);
    EXPECT_EQ (Driver().GetNumOpenHandles(), 1);

    // Unplugged, the driver gives the buffer back to the port kept for it and ends the call; plugged
    // in again, the device opens at once.
    Driver().RemoveDevice (device);
    mDevices.clear();
    Driver().WaitUntilIdle();
    Driver().SetMode (Mode::Synchronous);
    AddQorvan();
    auto again = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Graphics"));
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->SendMessageNow (ToMessage (piece)), Result::Sent);
    EXPECT_EQ (WaitDrained (*again), Result::Sent);
    EXPECT_TRUE (mReceived.Get (2) == piece);
}

TEST_F (WinMmPlatformTest, BusyIsNotYetAndAnyOtherErrorFails)
{
    AddQorvan();
    WinMmPlatform platform;
    const auto index = IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control");
    auto output = platform.OpenOutputDevice (index);
    ASSERT_NE (output, nullptr);
    const auto piece = MakeSysex (512);

    // Busy for 100 calls: the piece in hand waits, the next one is not taken, then both go.
    Driver().FailCalls (100, MIDIERR_NOTREADY);
    EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Sent);

    for (int waited = 0; Driver().GetNumBusyAnswers() == 0 && waited < 5000; ++waited)
        juce::Thread::sleep (1);

    int notYets = 0;
    EXPECT_EQ (SendWhole (*output, MakeSysex (512, 1), notYets), Result::Sent);
    EXPECT_GT (notYets, 0);
    EXPECT_EQ (WaitDrained (*output), Result::Sent);
    auto both = piece;
    const auto second = MakeSysex (512, 1);
    both.insert (both.end(), second.begin(), second.end());
    EXPECT_TRUE (mReceived.Get (0) == both);

    // The driver refuses a buffer: the output fails from then on.
    Driver().FailCalls (1, MMSYSERR_NOMEM);
    EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Sent);
    EXPECT_EQ (WaitDrained (*output), Result::Failed);
    EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), Result::Failed);
}

TEST_F (WinMmPlatformTest, APortAnotherProgramHoldsIsNamedAsHeldByAProgramWindowsDoesNotName)
{
    const auto device = AddQorvan();
    WinMmPlatform platform;
    const auto index = IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Audio");

    EXPECT_TRUE (platform.GetOtherWriters (index).isEmpty());

    Driver().SetHeldByOtherProgram (device, 1, true);
    EXPECT_EQ (platform.OpenOutputDevice (index), nullptr);
    EXPECT_EQ (platform.GetOtherWriters (index), juce::StringArray (WinMmPlatform::smUnnamedProgram));

    // What the controller asks before an update, which shows the device-in-use box.
    {
        MidiManager manager (std::make_unique<WinMmPlatform>());
        EXPECT_EQ (manager.GetOtherWriters ("Qorvan mkII Audio"), juce::StringArray (WinMmPlatform::smUnnamedProgram));
        EXPECT_TRUE (manager.GetOtherWriters ("Qorvan mkII Control").isEmpty());
    }

    // Our own output, open or closing, is no other program.
    Driver().SetHeldByOtherProgram (device, 1, false);
    auto output = platform.OpenOutputDevice (index);
    ASSERT_NE (output, nullptr);
    EXPECT_TRUE (platform.GetOtherWriters (index).isEmpty());
    output.reset();
    EXPECT_TRUE (platform.GetOtherWriters (index).isEmpty());
    EXPECT_TRUE (WaitClosed (platform));
    EXPECT_TRUE (platform.GetOtherWriters (index).isEmpty());
    EXPECT_EQ (Driver().GetNumOpenHandles(), 0);
}

TEST_F (WinMmPlatformTest, InputJoinsWhatComesInBuffersAndShortMessages)
{
    const auto device = AddQorvan();

    // A SysEx of several buffers with a clock inside it, a note, SysEx cut short by a status
    // byte (in one buffer, and in the second of two: the driver hands the last back as an error,
    // with its bytes), and a reply.
    const auto big = MakeSysex (5000);
    auto withClock = big;
    withClock.insert (withClock.begin() + 2500, 0xf8);
    const Bytes note { 0x90, 0x40, 0x7f };

    const auto cutShort = [] (size_t size)
    {
        auto cut = MakeSysex (size);
        cut.back() = 0x05;
        cut.insert (cut.end(), { 0xb0, 0x07, 0x10 });
        return cut;
    };

    const auto cut = cutShort (100);
    const auto longCut = cutShort ((size_t) WinMmPlatform::smInputBufferBytes + 500);
    const auto reply = MakeSysex (35);

    WinMmPlatform platform;
    InputCollector collector;
    auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Control"), &collector);
    ASSERT_NE (input, nullptr);
    input->Start();

    for (const auto& message : { withClock, note, cut, longCut, reply })
        Driver().SendFromDevice (device, 0, message);

    const Bytes control { 0xb0, 0x07, 0x10 };
    const std::vector<Bytes> expected { { 0xf8 }, big, note, Bytes (cut.begin(), cut.end() - 3), control, Bytes (longCut.begin(), longCut.end() - 3), control, reply };
    EXPECT_EQ (collector.WaitFor (expected.size()), expected);
    input->Stop();
}

TEST_F (WinMmPlatformTest, AReaderThatFallsBehindGetsEveryMessageWholeAndInOrder)
{
    const auto device = AddQorvan();
    std::vector<Bytes> replies;

    // A burst the input's buffers hold, a long reply taking two: what is judged is the reader,
    // not how soon the buffers' own thread is scheduled to give them back.
    for (int i = 0; i < WinMmPlatform::smNumInputBuffers / 3 * 2; ++i)
    {
        auto reply = MakeSysex (i % 2 == 0 ? 35 : 2000, i);
        reply[14] = (juce::uint8) i;
        replies.push_back (reply);
    }

    // A callback that takes its time behind a driver that delivers late.
    struct SlowCollector : InputCollector
    {
        void handleIncomingMidiMessage (MidiPlatform::Input* source, const juce::MidiMessage& message) override
        {
            juce::Thread::sleep (3);
            InputCollector::handleIncomingMidiMessage (source, message);
        }
    };

    WinMmPlatform platform;
    SlowCollector collector;
    auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Audio"), &collector);
    ASSERT_NE (input, nullptr);
    input->Start();
    Driver().SetInputDelayMs (1);

    for (const auto& reply : replies)
        Driver().SendFromDevice (device, 1, reply);

    EXPECT_EQ (collector.WaitFor (replies.size(), 10000), replies);
    input->Stop();
}

TEST_F (WinMmPlatformTest, WhatTheResetHandsBackOnCloseIsNotDelivered)
{
    const auto device = AddQorvan();
    WinMmPlatform platform;
    InputCollector collector;
    auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Graphics"), &collector);
    ASSERT_NE (input, nullptr);
    input->Start();

    // A SysEx in progress sits in a buffer; closing hands that buffer back with its bytes.
    Driver().SendFromDevice (device, 2, MakeSysex (35));
    Driver().SendFromDevice (device, 2, { 0xf0, 0x01, 0x02, 0x03 });
    Driver().WaitUntilIdle();
    EXPECT_EQ (collector.WaitFor (1).size(), 1u);

    input.reset();
    EXPECT_EQ (collector.Get(), std::vector<Bytes> { MakeSysex (35) });
    EXPECT_EQ (Driver().GetNumOpenHandles(), 0);
}

TEST_F (WinMmPlatformTest, StopAbortsADeliveryWaitingForTheMessageThread)
{
    const auto device = AddQorvan();
    WinMmPlatform platform;
    LockWaitingCallback callback;
    auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Audio"), &callback);
    ASSERT_NE (input, nullptr);
    input->Start();

    // This test holds the message thread, so the delivery waits for the lock until Stop.
    Driver().SendFromDevice (device, 1, MakeSysex (35));
    ASSERT_TRUE (callback.WaitUntilWaiting());
    input->Stop();
    EXPECT_FALSE (callback.IsWaiting());
    EXPECT_FALSE (callback.GotLock());

    // It starts again, and closes while the driver may be delivering.
    input->Start();
    Driver().SendFromDevice (device, 1, MakeSysex (35));
    input->Stop();
    input.reset();
}
