#include "midi/alsa/AlsaMidiPlatform.h"

#include "midi/MidiOutputCloser.h"
#include "midi/alsa/AlsaEventAssembler.h"
#include "midi/alsa/AlsaEventSender.h"
#include "midi/alsa/AlsaOutputRoom.h"
#include "midi/alsa/AlsaPortWriters.h"
#include "midi/alsa/ThreadWaitInterrupter.h"

#include <juce_events/juce_events.h>

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace
{
snd_seq_t* OpenSequencer (int mode)
{
    snd_seq_t* handle = nullptr;

    if (snd_seq_open (&handle, "default", SND_SEQ_OPEN_DUPLEX, mode) != 0)
        return nullptr;

    snd_seq_set_client_name (handle, MidiPlatform::GetApplicationName().toRawUTF8());
    return handle;
}

/** What a sound card's hardware port writes into: one of the card's raw MIDI output substreams
    (the port's number gives its device and subdevice), something else of the card's, or nothing
    any more: while the kernel removes a card, its ports are listed for a while after its control
    has gone. */
enum class CardPort
{
    Other,
    RawMidiSubstream,
    Going
};

template <typename Device>
snd_seq_addr_t AddressOf (const Device& device)
{
    return { (unsigned char) device.client, (unsigned char) device.port };
}

template <typename Device>
CardPort GetCardPort (const Device& device, int& rawDevice, int& subdevice)
{
    constexpr int portsPerDevice = 256 / 8;
    rawDevice = device.port / portsPerDevice;
    subdevice = device.port % portsPerDevice;

    snd_ctl_t* control = nullptr;

    if (snd_ctl_open (&control, ("hw:" + juce::String (device.card)).toRawUTF8(), 0) != 0)
        return CardPort::Going;

    snd_rawmidi_info_t* info = nullptr;
    snd_rawmidi_info_alloca (&info);
    snd_rawmidi_info_set_device (info, (unsigned int) rawDevice);
    snd_rawmidi_info_set_subdevice (info, (unsigned int) subdevice);
    snd_rawmidi_info_set_stream (info, SND_RAWMIDI_STREAM_OUTPUT);
    const auto found = snd_ctl_rawmidi_info (control, info) == 0;
    snd_ctl_close (control);
    return found ? CardPort::RawMidiSubstream : CardPort::Other;
}

} // namespace

//==============================================================================
/** Our sequencer client for listing devices and for the outputs' ports; shared with the outputs so
    that one left open past the platform stays valid. */
class AlsaMidiPlatform::Client
{
public:
    Client()
        : mHandle (OpenSequencer (0))
    {
        if (mHandle != nullptr)
            mId = snd_seq_client_id (mHandle);
    }

    ~Client()
    {
        if (mHandle != nullptr)
            snd_seq_close (mHandle);
    }

    snd_seq_t* GetHandle() const noexcept { return mHandle; }
    int GetId() const noexcept { return mId; }

    /** What the raw outputs of one card share; under mLock. */
    AlsaOutputRoom::CardActivity GetCardActivity (int card)
    {
        auto& activity = mCardActivity[card];

        if (activity == nullptr)
            activity = std::make_shared<std::atomic<double>> (0.0);

        return activity;
    }

    /** Remembers the card, as it is on the system now, as one whose device has stopped taking
        bytes; under mLock. */
    void MarkStalled (int card)
    {
        const auto instance = GetCardInstance (card);

        if (instance != 0)
            mStalledCards[card] = instance;
    }

    /** Whether that card is still the one whose device stopped taking bytes; under mLock. A card
        unplugged and plugged in again is a new one, though it often gets the same number. */
    bool HasStalled (int card) const
    {
        const auto found = mStalledCards.find (card);
        return found != mStalledCards.end() && found->second == GetCardInstance (card);
    }

    // Listing, opening and sending all go through the one handle.
    juce::CriticalSection mLock;

private:
    /** What tells one card of that number from the next: the inode of its device in sysfs, which
        the kernel never gives twice while it runs; 0 if there is none. */
    static ino_t GetCardInstance (int card)
    {
        struct stat info = {};
        const auto path = "/sys/class/sound/card" + juce::String (card);
        return stat (path.toRawUTF8(), &info) == 0 ? info.st_ino : 0;
    }

    snd_seq_t* mHandle;
    int mId = -1;
    std::map<int, AlsaOutputRoom::CardActivity> mCardActivity;
    std::map<int, ino_t> mStalledCards;

    JUCE_DECLARE_NON_COPYABLE (Client)
};

//==============================================================================
class AlsaMidiPlatform::AlsaOutput : public MidiPlatform::Output
{
public:
    /** On the shared client (ownHandle null), or on a client of the output's own, which it closes. */
    AlsaOutput (std::shared_ptr<Client> client, snd_seq_t* ownHandle, int port, const Device& device, std::unique_ptr<AlsaOutputRoom> room, std::shared_ptr<MidiOutputCloser> closer)
        : mClient (std::move (client)),
          mOwnHandle (ownHandle),
          mHandle (ownHandle != nullptr ? ownHandle : mClient->GetHandle()),
          mClientId (snd_seq_client_id (mHandle)),
          mPort (port),
          mDevice (device),
          mSender (mHandle, port),
          mRoom (std::move (room)),
          mCloser (std::move (closer))
    {
    }

    ~AlsaOutput() override
    {
        if (mOwnHandle == nullptr)
        {
            const juce::ScopedLock sl (mClient->mLock);
            snd_seq_delete_simple_port (mHandle, mPort);
            return;
        }

        // Deleting the port ends our subscription to the card's port, and the kernel then waits
        // for the card's buffer to drain: up to 10 s when the device has stopped taking bytes.
        // The port goes before the client: a client closed with its ports would wait like that
        // while holding the lock the kernel takes to open any sequencer client.
        // What is left there belongs to a send that did not end (a finished update waits until
        // its output has drained), so after a moment's grace the wait is cut short: a device
        // that takes nothing more would otherwise hold up its own unplugging, a device plugged
        // in meanwhile, and the program's exit.
        auto close = [handle = mOwnHandle, port = mPort]
        {
            const ThreadWaitInterrupter interrupter (smDrainGraceMs);
            snd_seq_delete_simple_port (handle, port);
            snd_seq_close (handle);
        };

        // With the buffer empty nothing waits: closed here, so that the port can be opened again
        // at once. Not so when the device has stalled: the driver then waits up to 50 ms, without
        // being interrupted, for the transfers it still has out.
        mCloser->CloseNowOrLater (GetClosingKey (mDevice), mRoom != nullptr && (! mRoom->IsEmpty() || HasCardStalled()), std::move (close));
    }

    juce::String GetName() const override { return mDevice.name; }

    SendResult SendMessageNow (const juce::MidiMessage& message) override
    {
        const juce::ScopedLock sl (mClient->mLock);

        if (mRoom != nullptr)
        {
            const auto room = mRoom->Reserve (message.getRawDataSize());

            if (room != SendResult::Sent)
                return NoteStall (room);
        }

        if (! mSender.Send (message.getRawData(), message.getRawDataSize()))
            return SendResult::Failed;

        // The events went to our port's subscribers. If the device's port has gone, nobody was
        // one of them, which the sequencer does not count as a failure; we do.
        return IsConnected() ? SendResult::Sent : SendResult::Failed;
    }

    SendResult HasDrained() override
    {
        const juce::ScopedLock sl (mClient->mLock);
        return mRoom != nullptr ? NoteStall (mRoom->HasDrained()) : SendResult::Sent;
    }

private:
    // Bytes given to a device that takes nothing stay in the card's buffer, and when the device
    // is unplugged the kernel drains each output that holds some for 10 s before the card goes,
    // and a device plugged in meanwhile waits behind that. So nothing is sent to that card again
    // until it has been unplugged (see OpenOutputDevice). Under mClient->mLock.
    SendResult NoteStall (SendResult result)
    {
        if (result == SendResult::Failed && mRoom->HasStalled())
            mClient->MarkStalled (mDevice.card);

        return result;
    }

    bool HasCardStalled() const
    {
        const juce::ScopedLock sl (mClient->mLock);
        return mClient->HasStalled (mDevice.card);
    }

    bool IsConnected() const
    {
        snd_seq_port_subscribe_t* subscription = nullptr;
        snd_seq_port_subscribe_alloca (&subscription);

        snd_seq_addr_t sender { (unsigned char) mClientId, (unsigned char) mPort };
        snd_seq_addr_t dest { (unsigned char) mDevice.client, (unsigned char) mDevice.port };
        snd_seq_port_subscribe_set_sender (subscription, &sender);
        snd_seq_port_subscribe_set_dest (subscription, &dest);

        return snd_seq_get_port_subscription (mHandle, subscription) == 0;
    }

    std::shared_ptr<Client> mClient;
    snd_seq_t* const mOwnHandle;
    snd_seq_t* const mHandle;
    const int mClientId;
    int mPort;
    Device mDevice;
    AlsaEventSender mSender;
    std::unique_ptr<AlsaOutputRoom> mRoom;
    std::shared_ptr<MidiOutputCloser> mCloser;

    JUCE_DECLARE_NON_COPYABLE (AlsaOutput)
};

//==============================================================================
class AlsaMidiPlatform::AlsaInput : public MidiPlatform::Input,
                                    private juce::Thread
{
public:
    AlsaInput (snd_seq_t* handle, int port, const Device& device, InputCallback* callback)
        : juce::Thread ("ALSA MIDI input"),
          mHandle (handle),
          mPort (port),
          mDevice (device),
          mCallback (callback)
    {
        if (pipe2 (mWakeUp, O_NONBLOCK | O_CLOEXEC) != 0)
            mWakeUp[0] = mWakeUp[1] = -1;
    }

    ~AlsaInput() override
    {
        Stop();
        snd_seq_delete_simple_port (mHandle, mPort);
        snd_seq_close (mHandle);

        for (auto fd : mWakeUp)
            if (fd >= 0)
                close (fd);
    }

    juce::String GetName() const override { return mDevice.name; }

    void Start() override
    {
        if (isThreadRunning() || mCallback == nullptr)
            return;

        // What arrived while stopped is dropped, as it would be by a stopped input anywhere.
        snd_seq_drop_input (mHandle);
        snd_seq_drop_input_buffer (mHandle);
        mAssembler.Reset();
        startThread();
    }

    void Stop() override
    {
        // Also makes a juce::MessageManagerLock that a delivery waits for give up.
        signalThreadShouldExit();

        if (mWakeUp[1] >= 0)
        {
            const char byte = 0;
            [[maybe_unused]] const auto written = write (mWakeUp[1], &byte, 1);
        }

        // From its own delivery the input can only be told to stop; it ends after that delivery.
        if (juce::Thread::getCurrentThreadId() == getThreadId())
            return;

        waitForThreadToExit (-1);

        if (mWakeUp[0] >= 0)
        {
            char bytes[16];

            while (read (mWakeUp[0], bytes, sizeof (bytes)) > 0)
            {
            }
        }
    }

private:
    void run() override
    {
        const auto numSequencerFds = snd_seq_poll_descriptors_count (mHandle, POLLIN);
        std::vector<pollfd> fds ((size_t) juce::jmax (0, numSequencerFds) + 1);
        snd_seq_poll_descriptors (mHandle, fds.data(), (unsigned int) numSequencerFds, POLLIN);
        fds.back() = { mWakeUp[0], POLLIN, 0 };

        juce::Array<juce::MidiMessage> messages;

        while (! threadShouldExit())
        {
            if (poll (fds.data(), (nfds_t) fds.size(), 1000) < 0 && errno != EINTR)
                juce::Thread::sleep (10);

            while (! threadShouldExit())
            {
                snd_seq_event_t* event = nullptr;
                const auto result = snd_seq_event_input (mHandle, &event);
                const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

                if (result == -ENOSPC)
                    mAssembler.Interrupt (now, messages);
                else if (result < 0)
                    break;
                else if (event != nullptr && event->dest.port == mPort)
                    mAssembler.AddEvent (*event, now, messages);

                for (const auto& message : messages)
                {
                    if (threadShouldExit())
                        break;

                    mCallback->handleIncomingMidiMessage (this, message);
                }

                messages.clearQuick();
            }
        }
    }

    snd_seq_t* mHandle;
    int mPort;
    Device mDevice;
    InputCallback* mCallback;
    AlsaEventAssembler mAssembler;
    int mWakeUp[2];

    JUCE_DECLARE_NON_COPYABLE (AlsaInput)
};

//==============================================================================
AlsaMidiPlatform::AlsaMidiPlatform()
    : mClient (std::make_shared<Client>()),
      mCloser (std::make_shared<MidiOutputCloser> (smDrainGraceMs + MidiOutputCloser::smWaitOnDestructionMs))
{
}

// The closer waits only a moment for closes still under way; they end on their own.
AlsaMidiPlatform::~AlsaMidiPlatform() = default;

bool AlsaMidiPlatform::IsClosingOutputs()
{
    return mCloser->IsClosingAny();
}

juce::String AlsaMidiPlatform::GetClosingKey (const Device& device)
{
    return juce::String (device.client) + ":" + juce::String (device.port);
}

bool AlsaMidiPlatform::IsAvailable() const noexcept
{
    return mClient->GetHandle() != nullptr;
}

int AlsaMidiPlatform::GetClientId() const noexcept
{
    return mClient->GetId();
}

juce::Array<AlsaMidiPlatform::Device> AlsaMidiPlatform::ListDevices (bool inputs) const
{
    juce::Array<Device> devices;
    auto* handle = mClient->GetHandle();

    if (handle == nullptr)
        return devices;

    const juce::ScopedLock sl (mClient->mLock);
    const unsigned int wanted = inputs ? SND_SEQ_PORT_CAP_SUBS_READ : SND_SEQ_PORT_CAP_SUBS_WRITE;

    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_alloca (&clientInfo);
    snd_seq_port_info_alloca (&portInfo);

    // From the first client after the system's, in the sequencer's order.
    snd_seq_client_info_set_client (clientInfo, 0);

    while (snd_seq_query_next_client (handle, clientInfo) == 0)
    {
        const auto client = snd_seq_client_info_get_client (clientInfo);

        if (client == mClient->GetId() || AlsaPortWriters::IsOwnClient (clientInfo))
            continue;

        const auto card = snd_seq_client_info_get_type (clientInfo) == SND_SEQ_KERNEL_CLIENT ? snd_seq_client_info_get_card (clientInfo) : -1;

        snd_seq_port_info_set_client (portInfo, client);
        snd_seq_port_info_set_port (portInfo, -1);

        while (snd_seq_query_next_port (handle, portInfo) == 0)
        {
            if ((snd_seq_port_info_get_capability (portInfo) & wanted) == 0)
                continue;

            const auto hardware = (snd_seq_port_info_get_type (portInfo) & SND_SEQ_PORT_TYPE_HARDWARE) != 0;
            devices.add ({ client, snd_seq_port_info_get_port (portInfo), snd_seq_port_info_get_name (portInfo), hardware ? card : -1 });
        }
    }

    return devices;
}

juce::StringArray AlsaMidiPlatform::GetInputDeviceNames()
{
    juce::StringArray names;

    for (const auto& device : ListDevices (true))
        names.add (device.name);

    return names;
}

juce::StringArray AlsaMidiPlatform::GetOutputDeviceNames()
{
    juce::StringArray names;

    for (const auto& device : ListDevices (false))
        names.add (device.name);

    return names;
}

std::unique_ptr<MidiPlatform::Input> AlsaMidiPlatform::OpenInputDevice (int index, InputCallback* callback)
{
    const auto devices = ListDevices (true);

    if (! juce::isPositiveAndBelow (index, devices.size()) || callback == nullptr)
        return {};

    const auto device = devices.getReference (index);

    // A client of the input's own, so that its thread alone reads what arrives for it.
    auto* handle = OpenSequencer (SND_SEQ_NONBLOCK);

    if (handle == nullptr)
        return {};

    snd_seq_set_client_pool_input (handle, (size_t) smInputPoolEvents);
    snd_seq_set_input_buffer_size (handle, 64 * 1024);

    const auto port = snd_seq_create_simple_port (handle,
                                                  ("from " + device.name).toRawUTF8(),
                                                  SND_SEQ_PORT_CAP_WRITE,
                                                  SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

    if (port < 0 || snd_seq_connect_from (handle, port, device.client, device.port) != 0)
    {
        snd_seq_close (handle);
        return {};
    }

    return std::make_unique<AlsaInput> (handle, port, device, callback);
}

juce::StringArray AlsaMidiPlatform::GetOtherWriters (int outputIndex)
{
    const auto devices = ListDevices (false);

    if (! juce::isPositiveAndBelow (outputIndex, devices.size()))
        return {};

    // Only a sound card's port refuses us beside another writer (see OpenOutputDevice).
    const auto device = devices.getReference (outputIndex);
    int rawDevice = 0, subdevice = 0;

    if (device.card < 0 || GetCardPort (device, rawDevice, subdevice) != CardPort::RawMidiSubstream)
        return {};

    const juce::ScopedLock sl (mClient->mLock);
    return AlsaPortWriters::GetOtherWriters (mClient->GetHandle(), mClient->GetId(), AddressOf (device), device.card, rawDevice, subdevice);
}

std::unique_ptr<MidiPlatform::Output> AlsaMidiPlatform::OpenOutputDevice (int index)
{
    const auto devices = ListDevices (false);

    if (! juce::isPositiveAndBelow (index, devices.size()))
        return {};

    const auto device = devices.getReference (index);

    // An earlier output of ours to that port that is still closing still holds bytes the device
    // has not taken: a new one's would go between them. Refused until that close has ended.
    if (mCloser->IsClosing (GetClosingKey (device)))
        return {};

    int rawDevice = 0, subdevice = 0;
    const auto cardPort = device.card >= 0 ? GetCardPort (device, rawDevice, subdevice) : CardPort::Other;

    // Bytes for a card being removed would stay in its buffers, and the kernel's removal would
    // wait 10 s for them to drain, and a device plugged in meanwhile with it.
    if (cardPort == CardPort::Going)
        return {};

    const auto isCardPort = cardPort == CardPort::RawMidiSubstream;

    // A card's port gets a client of its own: its close may wait in the kernel (see ~AlsaOutput),
    // and the kernel takes the calls of one client one at a time, so that wait must not hold the
    // client that lists the devices and sends to the others.
    auto* ownHandle = isCardPort ? OpenSequencer (0) : nullptr;

    if (isCardPort && ownHandle == nullptr)
        return {};

    auto* handle = ownHandle != nullptr ? ownHandle : mClient->GetHandle();
    const juce::ScopedLock sl (mClient->mLock);

    // A device that has stopped taking bytes gets none until it is a new one (see NoteStall).
    if (isCardPort && mClient->HasStalled (device.card))
    {
        snd_seq_close (ownHandle);
        return {};
    }

    const auto giveUp = [handle, ownHandle] (int port)
    {
        if (port >= 0)
            snd_seq_delete_simple_port (handle, port);

        if (ownHandle != nullptr)
            snd_seq_close (ownHandle);

        return std::unique_ptr<MidiPlatform::Output>();
    };

    // Readable by others too, so that a monitor can listen to what goes to the device.
    const auto port = snd_seq_create_simple_port (handle,
                                                  ("to " + device.name).toRawUTF8(),
                                                  SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                  SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

    if (port < 0)
        return giveUp (port);

    if (snd_seq_connect_to (handle, port, device.client, device.port) != 0)
        return giveUp (port);

    std::unique_ptr<AlsaOutputRoom> room;

    if (isCardPort)
    {
        room = std::make_unique<AlsaOutputRoom> (device.card, rawDevice, subdevice, mClient->GetCardActivity (device.card));

        // Without the kernel's account of the room, or with another writer's bytes going between
        // ours, a transfer could lose bytes unseen: no output at all, rather than such a one.
        if (! room->CanRead() || AlsaPortWriters::IsWrittenByOthers (handle, AddressOf (device), { (unsigned char) snd_seq_client_id (handle), (unsigned char) port }))
            return giveUp (port);
    }

    return std::make_unique<AlsaOutput> (mClient, ownHandle, port, device, std::move (room), mCloser);
}
