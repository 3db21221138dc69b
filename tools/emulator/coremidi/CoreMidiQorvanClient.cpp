/*
 * Joins the device model to CoreMIDI in both directions. The constructor makes the endpoints and
 * registers itself as the model's transport; from then on CoreMIDI calls Read with incoming
 * packets, which go straight to the model, and the model calls SendToHost and Unplug. The lock
 * guards the endpoint numbers, where 0 means unplugged or not made.
 */
#include "tools/emulator/coremidi/CoreMidiQorvanClient.h"

#include "midi/coremidi/CoreMidiApi.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
CFStringRef MakeString (const juce::String& text)
{
    // The caller owns the result and has to CFRelease it.
    return CFStringCreateWithCString (kCFAllocatorDefault, text.toRawUTF8(), kCFStringEncodingUTF8);
}
} // namespace

CoreMidiQorvanClient::CoreMidiQorvanClient (EmulatedQorvan& device)
    : mDevice (device)
{
    const auto clientName = MakeString ("Qorvan mkII");
    mOpen = MIDIClientCreate (clientName, nullptr, nullptr, &mClient) == noErr;
    CFRelease (clientName);

    for (int i = 0; i < EmulatedQorvan::smNumProcessors && mOpen; ++i)
    {
        auto& port = mPorts[(size_t) i];
        // Set before the destination exists, because Read can be called as soon as it does and
        // finds its client and port through this address. The elements of mPorts must therefore
        // stay in place.
        port.owner = this;
        port.processor = (EmulatedQorvan::Processor) i;

        const auto name = MakeString (EmulatedQorvan::GetPortName (port.processor));
        mOpen = MIDISourceCreate (mClient, name, &port.source) == noErr
                && MIDIDestinationCreate (mClient, name, Read, &port, &port.destination) == noErr;
        CFRelease (name);
    }

    mDevice.SetTransport (this);
}

CoreMidiQorvanClient::~CoreMidiQorvanClient()
{
    // Detached first, so that the model no longer calls a client whose endpoints are going away.
    mDevice.SetTransport (nullptr);

    // Takes the endpoints with it, once no call of Read is running.
    if (mClient != 0)
        MIDIClientDispose (mClient);
}

bool CoreMidiQorvanClient::IsPlugged (EmulatedQorvan::Processor port) const
{
    const juce::ScopedLock sl (mLock);
    return mPorts[(size_t) port].source != 0;
}

void CoreMidiQorvanClient::SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message)
{
    const auto size = (size_t) message.getRawDataSize();
    // 64-bit words give the list its alignment; the added one makes up for the remainder the
    // division drops.
    std::vector<juce::uint64> storage ((sizeof (MIDIPacketList) + size) / sizeof (juce::uint64) + 1);
    auto* list = reinterpret_cast<MIDIPacketList*> (storage.data());

    if (MIDIPacketListAdd (list, storage.size() * sizeof (juce::uint64), MIDIPacketListInit (list), 0, size, message.getRawData()) == nullptr)
        return;

    const juce::ScopedLock sl (mLock);

    if (const auto source = mPorts[(size_t) port].source; source != 0)
        MIDIReceived (source, list);
}

void CoreMidiQorvanClient::Unplug (EmulatedQorvan::Processor port)
{
    MIDIEndpointRef source, destination;

    {
        const juce::ScopedLock sl (mLock);
        auto& p = mPorts[(size_t) port];
        // Zeroed under the lock, disposed after it: a concurrent SendToHost either finishes first
        // or finds 0, and a second Unplug has nothing left to dispose.
        source = std::exchange (p.source, 0);
        destination = std::exchange (p.destination, 0);
    }

    for (auto endpoint : { source, destination })
        if (endpoint != 0)
            MIDIEndpointDispose (endpoint);
}

void CoreMidiQorvanClient::Read (const MIDIPacketList* list, void* refCon, void*)
{
    const auto& port = *static_cast<const Port*> (refCon);
    const auto* packet = &list->packet[0];

    for (UInt32 i = 0; i < list->numPackets; ++i)
    {
        // A packet lies wherever the one before ended: its fields are read byte by byte.
        const auto* bytes = reinterpret_cast<const juce::uint8*> (packet);
        UInt16 length = 0;
        std::memcpy (&length, bytes + offsetof (MIDIPacket, length), sizeof (length));
        port.owner->mDevice.ReceiveBytes (port.processor, bytes + offsetof (MIDIPacket, data), length);
        packet = MIDIPacketNext (packet);
    }
}
