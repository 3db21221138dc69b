#include "midi/CoreMidiPlatform.h"

#include "StandInMidiServer.h"

#include "tests/midi/InputCollector.h"
#include "tests/midi/LockWaitingCallback.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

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

Bytes MakeSysex (size_t size)
{
    Bytes bytes (size);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = (juce::uint8) ((i * 13 + 5) % 0x80);

    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    return bytes;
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
