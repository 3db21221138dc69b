/*
 * Puts the device model on the ALSA sequencer as a client with one port per processor. Inwards,
 * the thread in run polls for events and Take hands their bytes to the model; outwards, the model
 * calls SendToHost and Unplug, possibly from another thread. Both directions share the port table,
 * which mLock guards. Witness ports are set before the writers connect, since Take links a writer
 * to its witness at the moment it subscribes.
 */
#include "tools/emulator/alsa/AlsaQorvanClient.h"

#include "midi/alsa/AlsaEventSender.h"
#include "midi/alsa/AlsaMidiPlatform.h"

#include <poll.h>

#include <vector>

AlsaQorvanClient::AlsaQorvanClient (EmulatedQorvan& device)
    : juce::Thread ("ALSA emulated QorvanII"),
      mDevice (device)
{
    // Non-blocking, so that run can read until no event is left and then go back to poll. If
    // opening fails, the constructor returns before attaching to the model, and the null handle
    // makes Start and SetWitness do nothing.
    if (snd_seq_open (&mHandle, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) != 0)
    {
        mHandle = nullptr;
        return;
    }

    snd_seq_set_client_name (mHandle, "Qorvan mkII");

    // Room for a good many pieces, should this process fall behind for a moment.
    snd_seq_set_client_pool_input (mHandle, (size_t) AlsaMidiPlatform::smInputPoolEvents);
    // The pool above is the kernel's and counts events; this is the library's own read buffer, in
    // bytes.
    snd_seq_set_input_buffer_size (mHandle, 256 * 1024);

    // Turns running status off, so each decoded message carries its status byte. Without a decoder
    // SysEx still reaches the model, but other messages are dropped in Take.
    if (snd_midi_event_new (16, &mDecoder) == 0)
        snd_midi_event_no_status (mDecoder, 1);
    else
        mDecoder = nullptr;

    // The index is the processor number, which ties an ALSA port id to its processor. The write
    // capabilities let the host send to the port, the read ones let it receive replies.
    for (int i = 0; i < EmulatedQorvan::smNumProcessors; ++i)
        mPorts[(size_t) i].id = snd_seq_create_simple_port (mHandle,
                                                            EmulatedQorvan::GetPortName ((EmulatedQorvan::Processor) i).toRawUTF8(),
                                                            SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);

    // Comes last because the model may call back from here on and needs the ports in place.
    mDevice.SetTransport (this);
}

AlsaQorvanClient::~AlsaQorvanClient()
{
    // The model and the thread both use the handle, so both are let go before it is closed. The
    // wait for the thread has no limit, but run looks at its exit flag at least every 100 ms when
    // idle.
    mDevice.SetTransport (nullptr);
    stopThread (-1);

    if (mDecoder != nullptr)
        snd_midi_event_free (mDecoder);

    if (mHandle != nullptr)
        snd_seq_close (mHandle);
}

int AlsaQorvanClient::GetClientId() const noexcept
{
    return mHandle != nullptr ? snd_seq_client_id (mHandle) : -1;
}

bool AlsaQorvanClient::SetWitness (EmulatedQorvan::Processor port, const juce::String& witnessPortName)
{
    if (mHandle == nullptr)
        return false;

    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_alloca (&clientInfo);
    snd_seq_port_info_alloca (&portInfo);
    // The query returns the next client above the given number, so -1 starts it at the first; the
    // same goes for the ports below.
    snd_seq_client_info_set_client (clientInfo, -1);

    const juce::ScopedLock sl (mLock);

    while (snd_seq_query_next_client (mHandle, clientInfo) == 0)
    {
        snd_seq_port_info_set_client (portInfo, snd_seq_client_info_get_client (clientInfo));
        snd_seq_port_info_set_port (portInfo, -1);

        while (snd_seq_query_next_port (mHandle, portInfo) == 0)
        {
            if (witnessPortName == snd_seq_port_info_get_name (portInfo))
            {
                auto& p = mPorts[(size_t) port];
                // The address is copied, as portInfo lives on this call's stack. Nothing is
                // connected yet: Take does that when a writer subscribes, so a writer already
                // connected gets no witness. The first port of that name, on whichever client, is
                // taken.
                p.witness = *snd_seq_port_info_get_addr (portInfo);
                p.hasWitness = true;
                return true;
            }
        }
    }

    return false;
}

int AlsaQorvanClient::GetNumWitnessConnections (EmulatedQorvan::Processor port) const
{
    const juce::ScopedLock sl (mLock);
    return mPorts[(size_t) port].witnessConnections;
}

void AlsaQorvanClient::Start()
{
    if (mHandle != nullptr)
        startThread();
}

bool AlsaQorvanClient::IsPlugged (EmulatedQorvan::Processor port) const
{
    const juce::ScopedLock sl (mLock);
    return mPorts[(size_t) port].id >= 0;
}

void AlsaQorvanClient::SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message)
{
    // Held through the send, so that Unplug can't delete the port halfway.
    const juce::ScopedLock sl (mLock);
    const auto id = mPorts[(size_t) port].id;

    if (mHandle != nullptr && id >= 0)
        AlsaEventSender (mHandle, id).Send (message.getRawData(), message.getRawDataSize());
}

void AlsaQorvanClient::Unplug (EmulatedQorvan::Processor port)
{
    const juce::ScopedLock sl (mLock);
    auto& id = mPorts[(size_t) port].id;

    if (mHandle != nullptr && id >= 0)
        snd_seq_delete_simple_port (mHandle, id);

    // From here on IsPlugged answers false, SendToHost drops its messages and ProcessorOf no
    // longer finds the port, so events still queued for it are ignored. A second Unplug has no
    // effect.
    id = -1;
}

// Called with mLock held. Gives -1 for a port that is unplugged or not ours.
int AlsaQorvanClient::ProcessorOf (int port) const
{
    for (size_t i = 0; i < mPorts.size(); ++i)
        if (mPorts[i].id >= 0 && mPorts[i].id == port)
            return (int) i;

    return -1;
}

void AlsaQorvanClient::run()
{
    const auto count = snd_seq_poll_descriptors_count (mHandle, POLLIN);
    // At least one element, so that data() points at real storage even with a count of 0.
    std::vector<pollfd> fds ((size_t) juce::jmax (1, count));
    snd_seq_poll_descriptors (mHandle, fds.data(), (unsigned int) count, POLLIN);

    while (! threadShouldExit())
    {
        // The timeout lets the thread notice a request to stop when no events come.
        poll (fds.data(), (nfds_t) count, 100);

        // Reads until nothing is left: one wake-up can stand for many events, and those already in
        // the library's buffer would not wake poll again.
        for (;;)
        {
            snd_seq_event_t* event = nullptr;
            const auto result = snd_seq_event_input (mHandle, &event);

            if (result == -ENOSPC)
                continue; // the model sees the gap as a damaged stream

            if (result < 0 || event == nullptr)
                break;

            Take (*event);
        }
    }
}

void AlsaQorvanClient::Take (const snd_seq_event_t& event)
{
    int processor;

    {
        // Released before the bytes go to the model. ReceiveBytes may wait for an armed unplug,
        // and Unplug takes this lock as well, possibly on another thread; holding it across that
        // call could leave both waiting.
        const juce::ScopedLock sl (mLock);
        processor = ProcessorOf (event.dest.port);

        // A writer connected to our port: connect it to the witness as well.
        if (event.type == SND_SEQ_EVENT_PORT_SUBSCRIBED && processor >= 0)
        {
            auto& port = mPorts[(size_t) processor];
            const auto& connect = event.data.connect;

            // A host that subscribes to the port's output is reported as well, but there our port
            // is the sender; only a connection into our port concerns the witness.
            if (port.hasWitness && connect.dest.client == snd_seq_client_id (mHandle) && connect.dest.port == port.id)
            {
                snd_seq_port_subscribe_t* subscription = nullptr;
                snd_seq_port_subscribe_alloca (&subscription);
                // Links the writer straight to the witness, so the witness gets its copy from the
                // sequencer and not by way of this process.
                snd_seq_port_subscribe_set_sender (subscription, &connect.sender);
                snd_seq_port_subscribe_set_dest (subscription, &port.witness);

                if (snd_seq_subscribe_port (mHandle, subscription) == 0)
                    ++port.witnessConnections;
            }

            return;
        }
    }

    if (processor < 0)
        return;

    if (event.type == SND_SEQ_EVENT_SYSEX)
    {
        // Only a variable-length event carries a pointer and a length. ALSA may split a long SysEx
        // over several events; each part is passed on as its own piece, and the model joins them.
        if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE)
            mDevice.ReceiveBytes ((EmulatedQorvan::Processor) processor, static_cast<const juce::uint8*> (event.data.ext.ptr), (int) event.data.ext.len);

        return;
    }

    if (mDecoder == nullptr)
        return;

    juce::uint8 bytes[16];
    snd_midi_event_reset_decode (mDecoder);
    const auto size = snd_midi_event_decode (mDecoder, bytes, (long) sizeof (bytes), &event);

    // Events with no MIDI form, such as notices of a port being unsubscribed, decode to an error
    // and are skipped.
    if (size > 0)
        mDevice.ReceiveBytes ((EmulatedQorvan::Processor) processor, bytes, (int) size);
}
