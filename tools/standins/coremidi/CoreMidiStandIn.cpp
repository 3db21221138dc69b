/*
 * Answers the CoreMIDI and CFString calls in plain C++. Strings are small reference-counted
 * objects kept here, and packet and event lists are built and walked in memory the caller
 * supplies. The calls about devices, endpoints, clients, ports and sending check their arguments
 * and then go to the single StandInMidiServer, which holds the state behind them. A list is
 * started by its Init call and filled by Add calls, each taking the packet that the call before
 * returned, and the matching Next call finds where the following packet begins.
 */
#include "StandInMidiServer.h"

#include <atomic>
#include <cstring>
#include <string>

// One reference belongs to whoever created the string, and the CFRelease that takes the count to
// zero deletes it. The count is mutable because callers hold strings through pointers to const.
struct StandInString
{
    std::string text;
    mutable std::atomic<int> references { 1 };

    /** A constant of the framework's, never released. */
    bool permanent = false;
};

namespace
{
StandInString nameKey { "name", 1, true };
StandInString offlineKey { "offline", 1, true };

// Compares text, not addresses, so a key the caller built from the same characters matches too;
// null matches nothing.
bool IsKey (CFStringRef key, const StandInString& wanted)
{
    return key != nullptr && key->text == wanted.text;
}

auto& Server()
{
    return StandInMidiServer::Get();
}

/** Where the packet after this one begins: every packet on a 4-byte boundary, as on ARM (on Intel
    CoreMIDI lays them closer; a list sized for the boundaries holds either). */
template <typename Packet>
Packet* NextOnBoundary (const Packet* packet, size_t size)
{
    // Adding 3 and clearing the low two bits rounds up: a packet at address 4 that takes 15 bytes
    // ends at 19, and the next begins at 20.
    const auto next = (reinterpret_cast<std::uintptr_t> (packet) + size + 3) & ~(std::uintptr_t) 3;
    return reinterpret_cast<Packet*> (next);
}

// Header and data, without the padding behind them. The length is copied out with memcpy, so the
// packet's own alignment doesn't matter.
size_t SizeOf (const MIDIPacket* packet)
{
    UInt16 length = 0;
    std::memcpy (&length, reinterpret_cast<const Byte*> (packet) + offsetof (MIDIPacket, length), sizeof (length));
    return offsetof (MIDIPacket, data) + length;
}
} // namespace

const CFStringRef kMIDIPropertyName = &nameKey;
const CFStringRef kMIDIPropertyOffline = &offlineKey;

//==============================================================================
CFStringRef CFStringCreateWithCString (CFAllocatorRef, const char* cStr, CFStringEncoding encoding)
{
    if (cStr == nullptr || encoding != kCFStringEncodingUTF8)
        return nullptr;

    auto* string = new StandInString();
    string->text = cStr;
    return string;
}

// Counts UTF-8 bytes, which are never fewer than the UTF-16 units of the same text, so a buffer
// sized from it through CFStringGetMaximumSizeForEncoding is large enough once a byte is added for
// the terminator.
CFIndex CFStringGetLength (CFStringRef theString)
{
    return theString != nullptr ? (CFIndex) theString->text.size() : 0;
}

CFIndex CFStringGetMaximumSizeForEncoding (CFIndex length, CFStringEncoding)
{
    // UTF-16 units in; up to three UTF-8 bytes each.
    return length * 3;
}

Boolean CFStringGetCString (CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    // The terminator counts: "name" needs a buffer of 5. On failure the buffer is left untouched.
    if (theString == nullptr || buffer == nullptr || encoding != kCFStringEncodingUTF8 || (CFIndex) theString->text.size() + 1 > bufferSize)
        return 0;

    std::memcpy (buffer, theString->text.c_str(), theString->text.size() + 1);
    return 1;
}

void CFRelease (CFTypeRef cf)
{
    const auto* string = static_cast<const StandInString*> (cf);

    // The order of the tests matters: a permanent string is ruled out before the count is touched,
    // so releasing a key changes nothing however often it happens.
    if (string != nullptr && ! string->permanent && --string->references == 0)
        delete string;
}

// Null equals nothing here, not even another null.
Boolean CFEqual (CFTypeRef cf1, CFTypeRef cf2)
{
    const auto* a = static_cast<const StandInString*> (cf1);
    const auto* b = static_cast<const StandInString*> (cf2);
    return a != nullptr && b != nullptr && a->text == b->text ? 1 : 0;
}

//==============================================================================
OSStatus MIDIObjectGetStringProperty (MIDIObjectRef obj, CFStringRef propertyID, CFStringRef* str)
{
    if (str == nullptr)
        return kMIDIUnknownError;

    *str = nullptr;

    if (! IsKey (propertyID, nameKey))
        return kMIDIUnknownProperty;

    std::string name;

    // The result was already set to null, so a caller that overlooks the status still finds no
    // string. On success the new string is the caller's to release.
    if (const auto status = Server().GetName (obj, name); status != noErr)
        return status;

    *str = CFStringCreateWithCString (kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8);
    return noErr;
}

OSStatus MIDIObjectGetIntegerProperty (MIDIObjectRef obj, CFStringRef propertyID, SInt32* outValue)
{
    if (outValue == nullptr)
        return kMIDIUnknownError;

    if (! IsKey (propertyID, offlineKey))
        return kMIDIUnknownProperty;

    return Server().GetOffline (obj, *outValue);
}

ItemCount MIDIGetNumberOfSources()
{
    return Server().GetEndpoints (true).size();
}

MIDIEndpointRef MIDIGetSource (ItemCount sourceIndex0)
{
    const auto sources = Server().GetEndpoints (true);
    // The list is fetched afresh on each call, so an index counted earlier may by now name another
    // endpoint or lie past the end, which gives 0.
    return sourceIndex0 < sources.size() ? sources[sourceIndex0] : 0;
}

ItemCount MIDIGetNumberOfDestinations()
{
    return Server().GetEndpoints (false).size();
}

MIDIEndpointRef MIDIGetDestination (ItemCount destIndex0)
{
    const auto destinations = Server().GetEndpoints (false);
    return destIndex0 < destinations.size() ? destinations[destIndex0] : 0;
}

OSStatus MIDIEndpointGetEntity (MIDIEndpointRef inEndpoint, MIDIEntityRef* outEntity)
{
    return outEntity != nullptr ? Server().GetEntity (inEndpoint, outEntity) : kMIDIUnknownError;
}

OSStatus MIDIEntityGetDevice (MIDIEntityRef inEntity, MIDIDeviceRef* outDevice)
{
    return outDevice != nullptr ? Server().GetDevice (inEntity, outDevice) : kMIDIUnknownError;
}

//==============================================================================
MIDIPacket* MIDIPacketListInit (MIDIPacketList* pktlist)
{
    pktlist->numPackets = 0;
    return &pktlist->packet[0];
}

// Returns the packet it filled, to be passed in as curPacket next time, or null with the list
// unchanged when the data doesn't fit. Passing that null back fails again, so a caller adding
// several packets can check just the last result.
MIDIPacket* MIDIPacketListAdd (MIDIPacketList* pktlist, ByteCount listSize, MIDIPacket* curPacket, MIDITimeStamp time, ByteCount nData, const Byte* data)
{
    if (pktlist == nullptr || curPacket == nullptr || nData > 0xffff)
        return nullptr;

    // In an empty list curPacket is the free first slot; after that it is the last packet filled,
    // and the new one goes behind it.
    auto* packet = pktlist->numPackets == 0 ? curPacket : MIDIPacketNext (curPacket);
    // With the data 10 bytes into a packet, 5 bytes of data in a packet at offset 20 end at 35, so
    // listSize must be at least 35.
    const auto end = reinterpret_cast<const Byte*> (packet) + offsetof (MIDIPacket, data) + nData;

    if (end > reinterpret_cast<const Byte*> (pktlist) + listSize)
        return nullptr;

    const auto length = (UInt16) nData;
    auto* bytes = reinterpret_cast<Byte*> (packet);
    std::memcpy (bytes + offsetof (MIDIPacket, timeStamp), &time, sizeof (time));
    std::memcpy (bytes + offsetof (MIDIPacket, length), &length, sizeof (length));
    std::memcpy (bytes + offsetof (MIDIPacket, data), data, nData);
    ++pktlist->numPackets;
    return packet;
}

MIDIPacket* MIDIPacketNext (const MIDIPacket* pkt)
{
    // Reads the length of pkt, so that packet must be filled before its successor can be found.
    return NextOnBoundary (pkt, SizeOf (pkt));
}

MIDIEventPacket* MIDIEventListInit (MIDIEventList* evtlist, MIDIProtocolID protocol)
{
    evtlist->protocol = protocol;
    evtlist->numPackets = 0;
    return &evtlist->packet[0];
}

MIDIEventPacket* MIDIEventListAdd (MIDIEventList* evtlist, ByteCount listSize, MIDIEventPacket* curPacket, MIDITimeStamp time, ByteCount wordCount, const UInt32* words)
{
    if (evtlist == nullptr || curPacket == nullptr || wordCount == 0 || wordCount > 64)
        return nullptr;

    auto* packet = evtlist->numPackets == 0 ? curPacket : MIDIEventPacketNext (curPacket);
    const auto end = reinterpret_cast<const Byte*> (packet) + offsetof (MIDIEventPacket, words) + wordCount * sizeof (UInt32);

    if (end > reinterpret_cast<const Byte*> (evtlist) + listSize)
        return nullptr;

    packet->timeStamp = time;
    packet->wordCount = (UInt32) wordCount;
    std::memcpy (packet->words, words, wordCount * sizeof (UInt32));
    ++evtlist->numPackets;
    return packet;
}

MIDIEventPacket* MIDIEventPacketNext (const MIDIEventPacket* pkt)
{
    return NextOnBoundary (pkt, offsetof (MIDIEventPacket, words) + pkt->wordCount * sizeof (UInt32));
}

//==============================================================================
OSStatus MIDIClientCreate (CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient)
{
    return Server().CreateClient (name, notifyProc, notifyRefCon, outClient);
}

OSStatus MIDIClientDispose (MIDIClientRef client)
{
    return Server().DisposeClient (client);
}

OSStatus MIDIOutputPortCreate (MIDIClientRef client, CFStringRef, MIDIPortRef* outPort)
{
    return outPort != nullptr ? Server().CreateOutputPort (client, outPort) : kMIDIUnknownError;
}

OSStatus MIDIInputPortCreate (MIDIClientRef client, CFStringRef, MIDIReadProc readProc, void* refCon, MIDIPortRef* outPort)
{
    // The empty block marks the port as one that reads packet lists; the server chooses the form
    // of delivery by whether a block is set.
    return outPort != nullptr ? Server().CreateInputPort (client, readProc, refCon, {}, outPort) : kMIDIUnknownError;
}

OSStatus MIDIInputPortCreateWithProtocol (MIDIClientRef client, CFStringRef, MIDIProtocolID protocol, MIDIPortRef* outPort, MIDIReceiveBlock receiveBlock)
{
    // Only what the updater asks for: MIDI 1.0 in Universal MIDI Packets.
    if (outPort == nullptr || ! receiveBlock || protocol != kMIDIProtocol_1_0 || ! CoreMidiStandInHasEventLists())
        return kMIDIUnknownError;

    return Server().CreateInputPort (client, nullptr, nullptr, std::move (receiveBlock), outPort);
}

OSStatus MIDIPortDispose (MIDIPortRef port)
{
    return Server().DisposePort (port);
}

OSStatus MIDIPortConnectSource (MIDIPortRef port, MIDIEndpointRef source, void* connRefCon)
{
    return Server().ConnectSource (port, source, connRefCon);
}

OSStatus MIDIPortDisconnectSource (MIDIPortRef port, MIDIEndpointRef source)
{
    return Server().DisconnectSource (port, source);
}

OSStatus MIDISend (MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist)
{
    // Send tells the two kinds of list apart by the last argument, so a null there means packets.
    return pktlist != nullptr ? Server().Send (port, dest, pktlist, nullptr) : kMIDIUnknownError;
}

OSStatus MIDISendEventList (MIDIPortRef port, MIDIEndpointRef dest, const MIDIEventList* evtlist)
{
    if (evtlist == nullptr || ! CoreMidiStandInHasEventLists())
        return kMIDIUnknownError;

    return Server().Send (port, dest, nullptr, evtlist);
}

OSStatus MIDISourceCreate (MIDIClientRef client, CFStringRef name, MIDIEndpointRef* outSrc)
{
    return outSrc != nullptr ? Server().CreateVirtualEndpoint (client, name, true, nullptr, nullptr, outSrc) : kMIDIUnknownError;
}

OSStatus MIDIDestinationCreate (MIDIClientRef client, CFStringRef name, MIDIReadProc readProc, void* refCon, MIDIEndpointRef* outDest)
{
    return outDest != nullptr ? Server().CreateVirtualEndpoint (client, name, false, readProc, refCon, outDest) : kMIDIUnknownError;
}

OSStatus MIDIEndpointDispose (MIDIEndpointRef endpt)
{
    return Server().DisposeEndpoint (endpt);
}

// Joins the data of all packets into one run of bytes and leaves out their time stamps; the server
// cuts that run anew for each connected port.
OSStatus MIDIReceived (MIDIEndpointRef src, const MIDIPacketList* pktlist)
{
    if (pktlist == nullptr)
        return kMIDIUnknownError;

    std::vector<UInt8> bytes;
    const auto* packet = &pktlist->packet[0];

    for (UInt32 i = 0; i < pktlist->numPackets; ++i)
    {
        const auto* data = reinterpret_cast<const Byte*> (packet) + offsetof (MIDIPacket, data);
        bytes.insert (bytes.end(), data, data + (SizeOf (packet) - offsetof (MIDIPacket, data)));
        packet = MIDIPacketNext (packet);
    }

    return Server().Received (src, bytes);
}

bool CoreMidiStandInHasEventLists()
{
    return Server().HasEventLists();
}
