#include "midi/coremidi/CoreMidiPlatform.h"

#include "StandInMidiServer.h"

#include "tests/midi/InputCollector.h"
#include "tests/midi/LockWaitingCallback.h"
#include "tests/midi/MakeSysex.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

// The platform over the CoreMIDI stand-in, every case with both calls: event lists (macOS 11 and
// later) and packet lists (older systems, or when asked for).

namespace
{
using Bytes = std::vector<juce::uint8>;

StandInMidiServer& Server()
{
    return StandInMidiServer::Get();
}

juce::MidiMessage ToMessage (const Bytes& bytes)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size());
}

class CoreMidiPlatformTest : public ::testing::Test
{
protected:
    void SetUp() override { Server().ResetFaults(); }

    void TearDown() override
    {
        for (auto device : mDevices)
            Server().RemoveObject (device);

        Server().ResetFaults();
    }

    /** The device as its driver shows it: endpoints named in three ways. */
    StandInMidiServer::AddedDevice AddQorvan()
    {
        auto added = Server().AddDevice ("Qorvan mkII", { { "Control", "Control" }, { "Audio", "" }, { "Graphics", "Qorvan mkII Graphics" } });
        mDevices.push_back (added.device);
        return added;
    }

    static int IndexOf (const juce::StringArray& names, const char* name) { return names.indexOf (name); }

    std::vector<MIDIObjectRef> mDevices;
};

const bool bothCalls[] = { false, true };

CoreMidiPlatform::Calls CallsOf (bool packets)
{
    return packets ? CoreMidiPlatform::Calls::PacketLists : CoreMidiPlatform::Calls::EventLists;
}
} // namespace

TEST_F (CoreMidiPlatformTest, ListsOnlineEndpointsByTheNamingRuleAndNoticesPlugAndUnplug)
{
    // Packet lists unless asked for event lists, though the system has them.
    CoreMidiPlatform platform;
    ASSERT_TRUE (platform.IsAvailable());
    EXPECT_FALSE (platform.UsesEventLists());
    EXPECT_TRUE (platform.GetInputDeviceNames().isEmpty());

    // A program's virtual port has no entity: its own name, whatever it starts with.
    MIDIClientRef program = 0;
    MIDIEndpointRef virtualSource = 0;
    const auto name = CFStringCreateWithCString (kCFAllocatorDefault, "Qorvan Monitor", kCFStringEncodingUTF8);
    ASSERT_EQ (MIDIClientCreate (name, nullptr, nullptr, &program), noErr);
    ASSERT_EQ (MIDISourceCreate (program, name, &virtualSource), noErr);
    CFRelease (name);

    const auto added = AddQorvan();
    const juce::StringArray expected { "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics" };
    EXPECT_EQ (platform.GetInputDeviceNames(), juce::StringArray ({ "Qorvan Monitor", "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics" }));
    EXPECT_EQ (platform.GetOutputDeviceNames(), expected);

    EXPECT_EQ (platform.OpenOutputDevice (3), nullptr);
    EXPECT_EQ (platform.OpenInputDevice (0, nullptr), nullptr);
    EXPECT_EQ (platform.OpenOutputDevice (1)->GetName(), "Qorvan mkII Audio");

    // Offline endpoints are not there; a device taken away takes its endpoints with it.
    Server().SetOffline (added.destinations[1], true);
    EXPECT_EQ (platform.GetOutputDeviceNames(), juce::StringArray ({ "Qorvan mkII Control", "Qorvan mkII Graphics" }));
    Server().SetOffline (added.destinations[1], false);

    Server().RemoveObject (added.device);
    EXPECT_EQ (platform.GetInputDeviceNames(), juce::StringArray ({ "Qorvan Monitor" }));
    EXPECT_TRUE (platform.GetOutputDeviceNames().isEmpty());

    MIDIClientDispose (program);
    EXPECT_TRUE (platform.GetInputDeviceNames().isEmpty());
}

TEST_F (CoreMidiPlatformTest, EveryPieceReachesTheDeviceUnchangedWithEitherCall)
{
    const auto added = AddQorvan();

    // An image of 124 full pieces and a short last one, as the sender cuts it; then a note.
    const auto image = MakeSysex (63852);
    const Bytes note { 0x90, 0x40, 0x7f };

    for (const bool packets : bothCalls)
    {
        SCOPED_TRACE (packets ? "packet lists" : "event lists");
        CoreMidiPlatform platform (CallsOf (packets));
        EXPECT_EQ (platform.UsesEventLists(), ! packets);

        auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control"));
        ASSERT_NE (output, nullptr);
        const auto before = Server().GetBytesReceived (added.destinations[0]).size();

        for (size_t offset = 0; offset < image.size(); offset += 512)
        {
            const Bytes piece (image.begin() + (long) offset, image.begin() + (long) juce::jmin (image.size(), offset + 512));
            ASSERT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Sent) << offset;
        }

        ASSERT_EQ (output->SendMessageNow (ToMessage (note)), MidiPlatform::SendResult::Sent);
        EXPECT_EQ (output->HasDrained(), MidiPlatform::SendResult::Sent);

        auto expected = image;
        expected.insert (expected.end(), note.begin(), note.end());
        const auto received = Server().GetBytesReceived (added.destinations[0]);
        EXPECT_TRUE (Bytes (received.begin() + (long) before, received.end()) == expected);

        // One list per piece, of the call asked for.
        const auto handed = Server().GetHanded ("Control");
        EXPECT_EQ (packets ? handed.packetLists : handed.eventLists, 126);
        EXPECT_EQ (packets ? handed.eventLists : handed.packetLists, 0);
        Server().ClearHanded();

        // A piece that cannot pass unchanged (a data byte with no status) is refused whole.
        EXPECT_EQ (output->SendMessageNow (ToMessage ({ 0x40, 0x7f })), MidiPlatform::SendResult::Failed);
        EXPECT_EQ (Server().GetBytesReceived (added.destinations[0]).size(), received.size());
    }
}

TEST_F (CoreMidiPlatformTest, OnASystemBeforeEventListsThePacketCallsAreUsed)
{
    const auto added = AddQorvan();
    Server().SetHasEventLists (false);

    CoreMidiPlatform platform (CoreMidiPlatform::Calls::EventLists);
    EXPECT_FALSE (platform.UsesEventLists());

    InputCollector collector;
    auto output = platform.OpenOutputDevice (0);
    auto input = platform.OpenInputDevice (0, &collector);
    ASSERT_NE (output, nullptr);
    ASSERT_NE (input, nullptr);
    input->Start();

    const auto request = MakeSysex (6);
    EXPECT_EQ (output->SendMessageNow (ToMessage (request)), MidiPlatform::SendResult::Sent);
    EXPECT_EQ (Server().GetBytesReceived (added.destinations[0]), request);
    EXPECT_EQ (Server().GetHanded ("Control").packetLists, 1);

    const auto reply = MakeSysex (35);
    Server().SendFromSource (added.sources[0], reply);
    EXPECT_EQ (collector.WaitFor (1), std::vector<Bytes> { reply });
    input->Stop();
}

TEST_F (CoreMidiPlatformTest, ASendToADestinationGoneOfflineOrFailingFails)
{
    const auto piece = MakeSysex (512);

    for (const bool packets : bothCalls)
    {
        SCOPED_TRACE (packets ? "packet lists" : "event lists");
        const auto added = AddQorvan();
        CoreMidiPlatform platform (CallsOf (packets));
        auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Graphics"));
        ASSERT_NE (output, nullptr);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Sent);

        // CoreMIDI's own error, once.
        Server().FailSends (1, kMIDIMessageSendErr);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Failed);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Sent);

        Server().SetOffline (added.destinations[2], true);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Failed);
        EXPECT_EQ (output->HasDrained(), MidiPlatform::SendResult::Failed);
        Server().SetOffline (added.destinations[2], false);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Sent);

        // Unplugged: the output stays open, dead, and closes without trouble.
        Server().RemoveObject (added.device);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Failed);
        EXPECT_EQ (output->HasDrained(), MidiPlatform::SendResult::Failed);
        EXPECT_EQ (Server().GetHanded ("Qorvan mkII Graphics").eventLists + Server().GetHanded ("Qorvan mkII Graphics").packetLists, 3);
        Server().ClearHanded();
    }
}

TEST_F (CoreMidiPlatformTest, InputJoinsWhatComesCutAcrossPacketsAndLists)
{
    const auto added = AddQorvan();

    // A SysEx with a clock byte inside it, a note, a SysEx cut short by a status byte, and a reply.
    auto big = MakeSysex (1000);
    auto withClock = big;
    withClock.insert (withClock.begin() + 500, 0xf8);
    const Bytes note { 0x90, 0x40, 0x7f };
    const auto reply = MakeSysex (35);

    for (const bool packets : bothCalls)
    {
        SCOPED_TRACE (packets ? "packet lists" : "event lists");
        CoreMidiPlatform platform (CallsOf (packets));
        InputCollector collector;
        auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Control"), &collector);
        ASSERT_NE (input, nullptr);
        input->Start();

        for (const auto& message : { withClock, note, reply })
            Server().SendFromSource (added.sources[0], message);

        EXPECT_EQ (collector.WaitFor (4), (std::vector<Bytes> { { 0xf8 }, big, note, reply }));
        input->Stop();
    }
}

TEST_F (CoreMidiPlatformTest, AReadThreadThatFallsBehindDeliversWholeMessagesInOrder)
{
    const auto added = AddQorvan();
    std::vector<Bytes> replies;

    for (int i = 0; i < 30; ++i)
    {
        auto reply = MakeSysex (35);
        reply[14] = (juce::uint8) i;
        replies.push_back (reply);
    }

    for (const bool packets : bothCalls)
    {
        SCOPED_TRACE (packets ? "packet lists" : "event lists");
        CoreMidiPlatform platform (CallsOf (packets));
        InputCollector collector;
        auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Audio"), &collector);
        ASSERT_NE (input, nullptr);
        input->Start();

        // Slow: everything arrives, late.
        Server().SetReadDelayMs (1);

        for (const auto& reply : replies)
            Server().SendFromSource (added.sources[1], reply);

        EXPECT_EQ (collector.WaitFor (replies.size()), replies);

        // Slow and bounded: what does not fit is lost whole; what arrives is whole and in order.
        Server().SetReadDelayMs (5);
        Server().SetReadQueueLimit (40);
        const auto before = collector.Get().size();

        for (const auto& reply : replies)
            Server().SendFromSource (added.sources[1], reply);

        Server().WaitUntilDelivered();
        const auto dropped = Server().GetNumDroppedMessages();
        EXPECT_GT (dropped, 0);

        const auto all = collector.WaitFor (before + replies.size() - (size_t) dropped);
        const std::vector<Bytes> arrived (all.begin() + (long) before, all.end());
        EXPECT_EQ (arrived.size(), replies.size() - (size_t) dropped);

        size_t next = 0;

        for (const auto& message : arrived)
        {
            while (next < replies.size() && replies[next] != message)
                ++next;

            EXPECT_LT (next++, replies.size()) << "a message that was not sent, or out of order";
        }

        input->Stop();
        Server().ResetFaults();
    }
}

TEST_F (CoreMidiPlatformTest, StopAbortsADeliveryWaitingForTheMessageThread)
{
    const auto added = AddQorvan();

    for (const bool packets : bothCalls)
    {
        SCOPED_TRACE (packets ? "packet lists" : "event lists");
        CoreMidiPlatform platform (CallsOf (packets));
        LockWaitingCallback callback;
        auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Audio"), &callback);
        ASSERT_NE (input, nullptr);
        input->Start();

        // This test holds the message thread, so the delivery waits for the lock until Stop.
        Server().SendFromSource (added.sources[1], MakeSysex (35));

        ASSERT_TRUE (callback.WaitUntilWaiting());
        input->Stop();
        EXPECT_FALSE (callback.IsWaiting());
        EXPECT_FALSE (callback.GotLock());

        // It starts again, and closes while CoreMIDI's thread may be reading.
        input->Start();
        Server().SendFromSource (added.sources[1], MakeSysex (35));
        input->Stop();
        input.reset();
    }
}

namespace
{
/** What one client heard, and whether each on the message thread. */
struct HeardNotifications
{
    struct Heard
    {
        SInt32 messageID;
        MIDIObjectRef object;
        bool offline;
        bool onMessageThread;
    };

    static void Proc (const MIDINotification* message, void* refCon)
    {
        auto& self = *static_cast<HeardNotifications*> (refCon);
        Heard heard { message->messageID, 0, false, juce::MessageManager::getInstance()->isThisTheMessageThread() };

        if (message->messageID == kMIDIMsgObjectAdded || message->messageID == kMIDIMsgObjectRemoved)
            heard.object = reinterpret_cast<const MIDIObjectAddRemoveNotification*> (message)->child;
        else if (message->messageID == kMIDIMsgPropertyChanged)
            heard.object = reinterpret_cast<const MIDIObjectPropertyChangeNotification*> (message)->object;

        SInt32 offline = 0;
        heard.offline = MIDIObjectGetIntegerProperty (heard.object, kMIDIPropertyOffline, &offline) == noErr && offline != 0;
        self.heard.push_back (heard);
    }

    /** Takes what came, once the message loop has run. */
    std::vector<Heard> Take()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return std::exchange (heard, {});
    }

    std::vector<Heard> heard;
};

MIDIClientRef MakeClient (HeardNotifications& notifications)
{
    MIDIClientRef client = 0;
    const auto name = CFStringCreateWithCString (kCFAllocatorDefault, "listener", kCFStringEncodingUTF8);
    EXPECT_EQ (MIDIClientCreate (name, HeardNotifications::Proc, &notifications, &client), noErr);
    CFRelease (name);
    return client;
}
} // namespace

TEST_F (CoreMidiPlatformTest, AClientHearsEndpointsComeGoAndGoOfflineOnTheThreadThatMadeIt)
{
    HeardNotifications onMessageThread, elsewhere;
    const auto client = MakeClient (onMessageThread);
    MIDIClientRef otherClient = 0;
    std::thread ([&]
                 { otherClient = MakeClient (elsewhere); })
        .join();

    const auto added = AddQorvan();
    auto heard = onMessageThread.Take();
    ASSERT_EQ (heard.size(), 6u);

    for (const auto& one : heard)
    {
        EXPECT_EQ (one.messageID, kMIDIMsgObjectAdded);
        EXPECT_TRUE (one.onMessageThread);
    }

    // An endpoint offline, then its whole device: the lists leave them out, as Apple documents.
    Server().SetOffline (added.destinations[1], true);
    heard = onMessageThread.Take();
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].messageID, kMIDIMsgPropertyChanged);
    EXPECT_EQ (heard[0].object, added.destinations[1]);
    EXPECT_TRUE (heard[0].offline);
    EXPECT_EQ (MIDIGetNumberOfDestinations(), 2u);
    EXPECT_EQ (MIDIGetNumberOfSources(), 3u);

    Server().SetOffline (added.device, true);
    EXPECT_EQ (onMessageThread.Take().size(), 1u);
    EXPECT_EQ (MIDIGetNumberOfDestinations() + MIDIGetNumberOfSources(), 0u);
    Server().SetOffline (added.device, false);
    Server().SetOffline (added.destinations[1], false);
    EXPECT_EQ (onMessageThread.Take().size(), 2u);
    EXPECT_EQ (MIDIGetNumberOfDestinations(), 3u);

    Server().RemoveObject (added.device);
    heard = onMessageThread.Take();
    ASSERT_EQ (heard.size(), 6u);
    EXPECT_EQ (std::count_if (heard.begin(), heard.end(), [] (const auto& one)
                              { return one.messageID == kMIDIMsgObjectRemoved && one.onMessageThread; }),
               6);

    // A thread with no run loop hears nothing.
    EXPECT_TRUE (elsewhere.Take().empty());
    MIDIClientDispose (otherClient);
    MIDIClientDispose (client);
}

TEST_F (CoreMidiPlatformTest, ASendToADestinationHeardGoneFailsAtOnceThoughTheListsAreStale)
{
    const auto piece = MakeSysex (512);

    for (const bool packets : bothCalls)
    {
        SCOPED_TRACE (packets ? "packet lists" : "event lists");
        const auto added = AddQorvan();
        CoreMidiPlatform platform (CallsOf (packets));
        auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control"));
        ASSERT_NE (output, nullptr);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Sent);

        // The system's lists lag behind: the device has gone, and a send there goes nowhere.
        Server().SetListsFrozen (true);
        Server().RemoveObject (added.device);
        EXPECT_EQ (platform.GetOutputDeviceNames().size(), 3);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Sent) << "nothing heard yet";

        // Once the platform has heard it, the output knows better than the lists.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (output->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Failed);
        EXPECT_EQ (output->HasDrained(), MidiPlatform::SendResult::Failed);
        Server().SetListsFrozen (false);
        EXPECT_TRUE (platform.GetOutputDeviceNames().isEmpty());

        // Offline and back: heard both ways.
        const auto again = AddQorvan();
        auto graphics = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Graphics"));
        ASSERT_NE (graphics, nullptr);
        Server().SetOffline (again.destinations[2], true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (graphics->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Failed);
        Server().SetOffline (again.destinations[2], false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (graphics->SendMessageNow (ToMessage (piece)), MidiPlatform::SendResult::Sent);
        Server().RemoveObject (again.device);
        Server().ClearHanded();
    }
}

TEST_F (CoreMidiPlatformTest, AnInputClosedWhileReadsArriveIsTouchedByNoneOfThem)
{
    const auto added = AddQorvan();
    const auto reply = MakeSysex (35);

    // Disposing of the port no longer waits for a read on its way: the input must keep itself
    // out of reach (the address and thread sanitizers see any read that lands on it).
    Server().SetReadsOutliveDispose (true);

    for (const bool packets : bothCalls)
    {
        SCOPED_TRACE (packets ? "packet lists" : "event lists");
        CoreMidiPlatform platform (CallsOf (packets));
        const auto before = Server().GetNumReadsAfterDispose();

        for (int round = 0; round < 20; ++round)
        {
            InputCollector collector;
            auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Audio"), &collector);
            ASSERT_NE (input, nullptr);
            input->Start();

            for (int i = 0; i < 10; ++i)
                Server().SendFromSource (added.sources[1], reply);

            juce::Thread::sleep (round % 3);
            input.reset();
            Server().WaitUntilDelivered();

            // Whole messages only, none after the close.
            const auto got = collector.Get();
            EXPECT_LE (got.size(), 10u);

            for (const auto& message : got)
                EXPECT_EQ (message, reply);
        }

        EXPECT_GT (Server().GetNumReadsAfterDispose(), before) << "no read came after a close: the test showed nothing";
    }
}
