#include "midi/alsa/AlsaMidiPlatform.h"
#include "midi/alsa/AlsaEventSender.h"

#include "tests/midi/InputCollector.h"
#include "tests/midi/LockWaitingCallback.h"
#include "tests/midi/MakeSysex.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

// These need the kernel's sequencer; the real-kernel test runs them in a virtual machine.

namespace
{
using Bytes = std::vector<juce::uint8>;

/** A device on the sequencer: a client of its own with ports others read from and write to. */
class DeviceClient
{
public:
    explicit DeviceClient (std::initializer_list<const char*> portNames, const char* clientName = "Test device")
    {
        if (snd_seq_open (&mHandle, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) != 0)
        {
            mHandle = nullptr;
            return;
        }

        snd_seq_set_client_name (mHandle, clientName);
        snd_seq_set_client_pool_input (mHandle, 2000);

        for (auto* name : portNames)
            mPorts.push_back (snd_seq_create_simple_port (mHandle,
                                                          name,
                                                          SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION));
    }

    ~DeviceClient() { Close(); }

    snd_seq_t* GetHandle() const noexcept { return mHandle; }

    void Close()
    {
        if (mHandle != nullptr)
            snd_seq_close (mHandle);

        mHandle = nullptr;
    }

    /** Sends the pieces from one port, each as it stands. */
    bool Send (size_t portIndex, const std::vector<Bytes>& pieces)
    {
        AlsaEventSender sender (mHandle, mPorts[portIndex]);

        for (const auto& piece : pieces)
            if (! sender.Send (piece.data(), (int) piece.size()))
                return false;

        return true;
    }

    /** The SysEx events that arrive, each as it came, until bytes have arrived or time is up. */
    std::vector<Bytes> ReceiveSysexEvents (size_t bytes, int timeoutMs)
    {
        std::vector<Bytes> events;
        size_t received = 0;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (received < bytes && juce::Time::getMillisecondCounter() < end)
        {
            snd_seq_event_t* event = nullptr;

            if (snd_seq_event_input (mHandle, &event) < 0 || event == nullptr)
            {
                pollfd fds[4];
                const auto count = snd_seq_poll_descriptors (mHandle, fds, 4, POLLIN);
                poll (fds, (nfds_t) count, 10);
                continue;
            }

            if (event->type != SND_SEQ_EVENT_SYSEX)
                continue;

            const auto* data = static_cast<const juce::uint8*> (event->data.ext.ptr);
            events.emplace_back (data, data + event->data.ext.len);
            received += event->data.ext.len;
        }

        return events;
    }

    /** Subscribes the first port to a port of another client, to read what it sends. */
    bool ListenTo (int client, int port)
    {
        return snd_seq_connect_from (mHandle, mPorts[0], client, port) == 0;
    }

    bool IsOpen() const noexcept { return mHandle != nullptr; }

private:
    snd_seq_t* mHandle = nullptr;
    std::vector<int> mPorts;
};

std::vector<Bytes> Cut (const Bytes& bytes, size_t pieceSize)
{
    std::vector<Bytes> pieces;

    for (size_t offset = 0; offset < bytes.size(); offset += pieceSize)
        pieces.emplace_back (bytes.begin() + (long) offset, bytes.begin() + (long) juce::jmin (bytes.size(), offset + pieceSize));

    return pieces;
}

int IndexOf (const juce::StringArray& names, const juce::String& name)
{
    return names.indexOf (name);
}

/** The other writers the platform names for an output, as one line. */
std::string OtherWriters (AlsaMidiPlatform& platform, int index)
{
    return platform.GetOtherWriters (index).joinIntoString (", ").toStdString();
}

#define QV2_NEEDS_SEQUENCER(platform)                       \
    if (! (platform).IsAvailable())                         \
    {                                                       \
        GTEST_SKIP() << "no ALSA sequencer on this system"; \
    }
} // namespace

TEST (AlsaMidiPlatform, ListsOtherClientsPortsInOrderAndNotItsOwn)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    DeviceClient device ({ "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Audio", "Qorvan mkII Graphics" });
    const juce::StringArray ours { "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Audio", "Qorvan mkII Graphics" };

    for (const auto& names : { platform.GetInputDeviceNames(), platform.GetOutputDeviceNames() })
    {
        const auto first = IndexOf (names, "Qorvan mkII Control");
        ASSERT_GE (first, 0) << names.joinIntoString (", ");

        for (int i = 0; i < ours.size(); ++i)
            EXPECT_EQ (names[first + i], ours[i]);
    }

    // Our own output port may be listened to, but it is no device of ours.
    auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Graphics"));
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->GetName(), "Qorvan mkII Graphics");
    EXPECT_FALSE (platform.GetInputDeviceNames().contains ("to Qorvan mkII Graphics"));
    EXPECT_EQ (platform.OpenOutputDevice (platform.GetOutputDeviceNames().size()), nullptr);
}

TEST (AlsaMidiPlatform, EveryPieceArrivesAsOneEventWithExactlyItsBytes)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    DeviceClient device ({ "Qorvan mkII Audio" });
    auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Audio"));
    ASSERT_NE (output, nullptr);

    // An image of 124 full pieces and a short last one, as the sender cuts it; then a note.
    const auto image = MakeSysex (63852);
    const auto pieces = Cut (image, 512);

    // The device reads as a device does while the pieces go out: the sequencer holds only so many
    // events for a reader that falls behind (then the send fails, see below).
    std::vector<Bytes> received;
    std::thread reader ([&]
                        { received = device.ReceiveSysexEvents (image.size(), 20000); });
    bool allTaken = true;

    // Paced, as the sender paces them (at 6 ms), though faster.
    for (const auto& piece : pieces)
    {
        allTaken = output->SendMessageNow (juce::MidiMessage (piece.data(), (int) piece.size())) == MidiPlatform::SendResult::Sent && allTaken;
        juce::Thread::sleep (1);
    }

    reader.join();
    EXPECT_TRUE (allTaken);
    ASSERT_EQ (received.size(), pieces.size());
    EXPECT_TRUE (received == pieces);
    EXPECT_EQ (output->SendMessageNow (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100)), MidiPlatform::SendResult::Sent);
}

TEST (AlsaMidiPlatform, SendToAReaderThatFallsBehindFails)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    // This device reads nothing: its pool fills, and from then on a send is reported as failed
    // instead of being lost without a word.
    DeviceClient device ({ "Qorvan mkII Audio" });
    auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Audio"));
    ASSERT_NE (output, nullptr);

    const auto piece = MakeSysex (512);
    int taken = 0;

    while (taken < 10000 && output->SendMessageNow (juce::MidiMessage (piece.data(), (int) piece.size())) == MidiPlatform::SendResult::Sent)
        ++taken;

    std::cout << "a reader that reads nothing took " << taken << " pieces of 512 bytes" << std::endl;
    EXPECT_GT (taken, 10);
    EXPECT_LT (taken, 10000);
}

TEST (AlsaMidiPlatform, InputJoinsSplitSysexAndSkipsWhatIsNoMidi)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    DeviceClient device ({ "Qorvan mkII Control" });
    InputCollector collector;
    auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Control"), &collector);
    ASSERT_NE (input, nullptr);
    input->Start();

    // The sequencer's own way of handing a 1000-byte SysEx over, then a reply in one event.
    const auto big = MakeSysex (1000);
    const auto reply = MakeSysex (35);
    ASSERT_TRUE (device.Send (0, Cut (big, 256)));
    ASSERT_TRUE (device.Send (0, { reply, { 0x90, 0x40, 0x7f } }));

    EXPECT_EQ (collector.WaitFor (3), (std::vector<Bytes> { big, reply, { 0x90, 0x40, 0x7f } }));
    input->Stop();
}

TEST (AlsaMidiPlatform, InputJoinsWhatTheKernelSplitsFromARawMidiDevice)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    // A virtual raw MIDI device: what is written to its raw side comes out of its sequencer port.
    const auto names = platform.GetInputDeviceNames();
    int index = -1;

    for (int i = 0; i < names.size() && index < 0; ++i)
        if (names[i].startsWith ("VirMIDI "))
            index = i;

    if (index < 0)
        GTEST_SKIP() << "no virtual raw MIDI device (snd-virmidi)";

    const auto cardAndDevice = names[index].fromFirstOccurrenceOf ("VirMIDI ", false, false);
    const auto hardwareName = "hw:" + cardAndDevice.upToFirstOccurrenceOf ("-", false, false) + "," + cardAndDevice.fromFirstOccurrenceOf ("-", false, false);

    InputCollector collector;
    auto input = platform.OpenInputDevice (index, &collector);
    ASSERT_NE (input, nullptr);
    input->Start();

    // A second listener of our own records how the sequencer cuts the SysEx into events.
    DeviceClient listener ({ "listener" });
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca (&info);
    int virmidiClient = -1;
    {
        snd_seq_t* seq = nullptr;
        ASSERT_EQ (snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
        snd_seq_client_info_set_client (info, -1);

        while (snd_seq_query_next_client (seq, info) == 0)
            if (juce::String (snd_seq_client_info_get_name (info)).contains ("Virtual Raw MIDI " + cardAndDevice))
                virmidiClient = snd_seq_client_info_get_client (info);

        snd_seq_close (seq);
    }
    ASSERT_GE (virmidiClient, 0);
    ASSERT_TRUE (listener.ListenTo (virmidiClient, 0));

    snd_rawmidi_t* raw = nullptr;
    ASSERT_EQ (snd_rawmidi_open (nullptr, &raw, hardwareName.toRawUTF8(), 0), 0) << hardwareName;
    const auto big = MakeSysex (1000);
    EXPECT_EQ (snd_rawmidi_write (raw, big.data(), big.size()), (ssize_t) big.size());
    snd_rawmidi_drain (raw);

    EXPECT_EQ (collector.WaitFor (1), std::vector<Bytes> { big });

    const auto events = listener.ReceiveSysexEvents (big.size(), 5000);
    juce::StringArray sizes;
    Bytes joined;

    for (const auto& event : events)
    {
        sizes.add (juce::String ((int) event.size()));
        joined.insert (joined.end(), event.begin(), event.end());
    }

    std::cout << "the sequencer handed 1000 bytes over as events of " << sizes.joinIntoString (", ") << std::endl;
    EXPECT_GT (events.size(), 1u);
    EXPECT_EQ (joined, big);

    snd_rawmidi_close (raw);
    input->Stop();
}

TEST (AlsaMidiPlatform, VanishedDeviceFailsSendsAndLeavesPortsClosable)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    auto device = std::make_unique<DeviceClient> (std::initializer_list<const char*> { "Qorvan mkII Graphics" });
    InputCollector collector;
    auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Graphics"));
    auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Graphics"), &collector);
    ASSERT_NE (output, nullptr);
    ASSERT_NE (input, nullptr);
    input->Start();

    const auto piece = MakeSysex (512);
    EXPECT_EQ (output->SendMessageNow (juce::MidiMessage (piece.data(), (int) piece.size())), MidiPlatform::SendResult::Sent);

    device.reset();
    EXPECT_FALSE (platform.GetOutputDeviceNames().contains ("Qorvan mkII Graphics"));
    EXPECT_EQ (output->SendMessageNow (juce::MidiMessage (piece.data(), (int) piece.size())), MidiPlatform::SendResult::Failed);

    const auto start = juce::Time::getMillisecondCounter();
    input->Stop();
    input.reset();
    output.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
}

TEST (AlsaMidiPlatform, AnotherWriterToASoftwareDeviceNeitherFailsTheOpenNorIsNamed)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    // A software device gets each sender's events as they are; a card's port is the one whose byte
    // stream and room another writer would share.
    DeviceClient device ({ "Qorvan mkII Control" });
    DeviceClient other ({ "Other" }, "PipeWire-RT-Event");
    const auto index = IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control");
    ASSERT_GE (index, 0);
    ASSERT_EQ (snd_seq_connect_to (other.GetHandle(), 0, snd_seq_client_id (device.GetHandle()), 0), 0);

    EXPECT_EQ (OtherWriters (platform, index), "");
    EXPECT_NE (platform.OpenOutputDevice (index), nullptr);
}

TEST (AlsaMidiPlatform, StopAbortsADeliveryWaitingForTheMessageThread)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    DeviceClient device ({ "Qorvan mkII Audio" });
    LockWaitingCallback callback;
    auto input = platform.OpenInputDevice (IndexOf (platform.GetInputDeviceNames(), "Qorvan mkII Audio"), &callback);
    ASSERT_NE (input, nullptr);
    input->Start();

    // This test holds the message thread, so the delivery waits for the lock until Stop.
    ASSERT_TRUE (device.Send (0, { MakeSysex (35) }));

    ASSERT_TRUE (callback.WaitUntilWaiting());
    input->Stop();
    EXPECT_FALSE (callback.IsWaiting());
    EXPECT_FALSE (callback.GotLock());

    // And it starts again.
    input->Start();
    input->Stop();
}

namespace
{
/** The address of a sound card's port of that name, and the card's number, if a card has one. */
bool FindCardPort (const char* name, snd_seq_addr_t& address, int& card)
{
    snd_seq_t* handle = nullptr;

    if (snd_seq_open (&handle, "default", SND_SEQ_OPEN_DUPLEX, 0) != 0)
        return false;

    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_alloca (&client);
    snd_seq_port_info_alloca (&port);
    snd_seq_client_info_set_client (client, -1);
    bool found = false;

    while (! found && snd_seq_query_next_client (handle, client) == 0)
    {
        if (snd_seq_client_info_get_type (client) != SND_SEQ_KERNEL_CLIENT || snd_seq_client_info_get_card (client) < 0)
            continue;

        snd_seq_port_info_set_client (port, snd_seq_client_info_get_client (client));
        snd_seq_port_info_set_port (port, -1);

        while (! found && snd_seq_query_next_port (handle, port) == 0)
        {
            if (juce::String (snd_seq_port_info_get_name (port)) == name)
            {
                address = *snd_seq_port_info_get_addr (port);
                card = snd_seq_client_info_get_card (client);
                found = true;
            }
        }
    }

    snd_seq_close (handle);
    return found;
}

/** Another program that holds a file open for writing, under a name of its own, set before the
    open and never changed after it. A holder started through a shell showed the name of whatever
    ran at the moment it was read ("exe", once, in the real-kernel test), not always the program's. */
class WritingHolder
{
public:
    WritingHolder (const char* name, const std::string& path)
    {
        const auto* file = path.c_str();
        mProcess = fork();

        if (mProcess == 0)
        {
            // A child of a program with threads: only calls that are safe there.
            prctl (PR_SET_NAME, name);
            close_range (3, ~0U, 0);

            if (open (file, O_WRONLY) < 0)
                _exit (1);

            for (;;)
                pause();
        }
    }

    ~WritingHolder() { Release(); }

    bool HasStarted() const noexcept { return mProcess > 0; }

    void Release()
    {
        if (mProcess <= 0)
            return;

        kill (mProcess, SIGKILL);
        waitpid (mProcess, nullptr, 0);
        mProcess = -1;
    }

private:
    pid_t mProcess = -1;
};
} // namespace

// Needs the emulated device on the kernel's USB bus, as the real-kernel test puts it there.
TEST (AlsaCardPort, AnotherWriterIsNamedAndFailsTheOpenAndPiecesGoOutWhole)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    snd_seq_addr_t audio {};
    int card = -1;

    if (! FindCardPort ("Qorvan mkII Audio", audio, card))
        GTEST_SKIP() << "no sound card with the device's ports";

    const auto index = IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Audio");
    ASSERT_GE (index, 0);

    // Someone listening to the device is not writing to it.
    DeviceClient listener ({ "Monitor" }, "Listener");
    ASSERT_TRUE (listener.ListenTo (audio.client, audio.port));
    EXPECT_EQ (OtherWriters (platform, index), "");

    // Another program writes to the device's port, as a desktop's MIDI bridge does: its bytes would
    // go between ours, so the port is not opened, and the program is named.
    std::unique_ptr<MidiPlatform::Output> output;

    {
        DeviceClient bridge ({ "Midi-Bridge" }, "PipeWire-RT-Event");
        ASSERT_EQ (snd_seq_connect_to (bridge.GetHandle(), 0, audio.client, audio.port), 0);
        EXPECT_EQ (OtherWriters (platform, index), "PipeWire-RT-Event");
        EXPECT_EQ (platform.OpenOutputDevice (index), nullptr);

        // Disconnected (as with aconnect -d), though still running, it is named no more.
        ASSERT_EQ (snd_seq_disconnect_to (bridge.GetHandle(), 0, audio.client, audio.port), 0);
        EXPECT_EQ (OtherWriters (platform, index), "");
        output = platform.OpenOutputDevice (index);
    }

    // Our own output writes to the port too, and is ours.
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (OtherWriters (platform, index), "");

    // One that connects while ours is open is named as well.
    {
        DeviceClient bridge ({ "Midi-Bridge" }, "PipeWire-RT-Event");
        ASSERT_EQ (snd_seq_connect_to (bridge.GetHandle(), 0, audio.client, audio.port), 0);
        EXPECT_EQ (OtherWriters (platform, index), "PipeWire-RT-Event");
    }

    EXPECT_EQ (OtherWriters (platform, index), "");

    const Bytes request { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    EXPECT_EQ (output->SendMessageNow (juce::MidiMessage (request.data(), (int) request.size())), MidiPlatform::SendResult::Sent);

    auto drained = output->HasDrained();

    for (int i = 0; i < 200 && drained == MidiPlatform::SendResult::NotYet; ++i)
    {
        juce::Thread::sleep (10);
        drained = output->HasDrained();
    }

    EXPECT_EQ (drained, MidiPlatform::SendResult::Sent);

    // Larger than the kernel's buffer: it could never go whole.
    const Bytes huge (8192, 0x01);
    EXPECT_EQ (output->SendMessageNow (juce::MidiMessage (huge.data(), (int) huge.size())), MidiPlatform::SendResult::Failed);
}

// Needs the emulated device on the kernel's USB bus, as the real-kernel test puts it there.
TEST (AlsaCardPort, AProgramHoldingTheRawOutputIsNamedAndFailsTheOpen)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    snd_seq_addr_t control {};
    int card = -1;

    if (! FindCardPort ("Qorvan mkII Control", control, card))
        GTEST_SKIP() << "no sound card with the device's ports";

    const auto index = IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control");
    ASSERT_GE (index, 0);

    // A program that opens the card's raw MIDI device for writing gets its first output, the
    // control cable's, and holds it: no sequencer port can connect to it meanwhile.
    WritingHolder holder ("qv2-raw-holder", "/dev/snd/midiC" + std::to_string (card) + "D0");
    ASSERT_TRUE (holder.HasStarted());

    for (int i = 0; i < 200 && OtherWriters (platform, index).empty(); ++i)
        juce::Thread::sleep (10);

    EXPECT_EQ (OtherWriters (platform, index), "qv2-raw-holder");
    EXPECT_EQ (platform.OpenOutputDevice (index), nullptr);

    // The audio cable is not held.
    EXPECT_EQ (OtherWriters (platform, IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Audio")), "");

    // Once it has gone the port opens, and our own output is not named.
    holder.Release();

    std::unique_ptr<MidiPlatform::Output> output;

    for (int i = 0; i < 200 && output == nullptr; ++i)
    {
        output = platform.OpenOutputDevice (index);
        juce::Thread::sleep (output == nullptr ? 10 : 0);
    }

    ASSERT_NE (output, nullptr);
    EXPECT_EQ (OtherWriters (platform, index), "");
}

// Needs the emulated device on the kernel's USB bus, and QV2_USB_DEVICE_COMMANDS naming the file
// it reads its commands from. The last of these: the device leaves the bus in it.
TEST (AlsaCardPort, ACardBeingRemovedGetsNoOutput)
{
    AlsaMidiPlatform platform;
    QV2_NEEDS_SEQUENCER (platform)

    snd_seq_addr_t control {};
    int card = -1;
    const auto* commands = std::getenv ("QV2_USB_DEVICE_COMMANDS");

    if (! FindCardPort ("Qorvan mkII Control", control, card) || commands == nullptr)
        GTEST_SKIP() << "no sound card with the device's ports, or no way to command the device";

    std::ofstream device (commands, std::ios::app);
    ASSERT_TRUE (device.good());

    // The device takes nothing more, so that what our control output holds keeps the kernel's
    // removal of the card draining it, for 10 s, while the card's other ports are still listed.
    auto output = platform.OpenOutputDevice (IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Control"));
    ASSERT_NE (output, nullptr);
    device << "stop 0" << std::endl;
    juce::Thread::sleep (300);

    Bytes piece (512, 0x01);
    piece.front() = 0xf0;
    piece.back() = 0xf7;
    ASSERT_EQ (output->SendMessageNow (juce::MidiMessage (piece.data(), (int) piece.size())), MidiPlatform::SendResult::Sent);
    juce::Thread::sleep (300);

    device << "replug" << std::endl;
    const auto controlName = "hw:" + std::to_string (card);
    auto going = false;

    for (int i = 0; i < 500 && ! going; ++i)
    {
        snd_ctl_t* handle = nullptr;
        going = snd_ctl_open (&handle, controlName.c_str(), 0) != 0;

        if (! going)
        {
            snd_ctl_close (handle);
            juce::Thread::sleep (10);
        }
    }

    ASSERT_TRUE (going) << "the card did not start to go";

    // Still listed, but going: its bytes would only hold the removal up.
    const auto graphics = IndexOf (platform.GetOutputDeviceNames(), "Qorvan mkII Graphics");
    ASSERT_GE (graphics, 0);
    EXPECT_EQ (platform.OpenOutputDevice (graphics), nullptr);
}
