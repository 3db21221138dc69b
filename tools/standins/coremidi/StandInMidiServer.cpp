/*
 * Keeps a table of MIDI objects and carries bytes between them. Clients own ports and virtual
 * endpoints, devices own entities, and entities own endpoints; removing an object takes its
 * children along. What a port sends goes through Send into the mToDestinations queue, and what a
 * source gives out goes through Received into mToInputs; both look their target up again on
 * delivery and call back without mLock. Methods ending in Locked, and Add and Find, need mLock
 * held, while waiting for deliveries must happen without it. Further methods set faults and read
 * back what arrived.
 */
#include "StandInMidiServer.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
/** A list in storage aligned for its 64-bit time stamps. */
using ListStorage = std::vector<UInt64>;

// Rounds up to whole 8-byte words and adds a spare one: 20 bytes become 4 words, 32 bytes. The
// words start at zero.
ListStorage MakeStorage (size_t bytes)
{
    return ListStorage ((bytes + sizeof (UInt64) - 1) / sizeof (UInt64) + 1, 0);
}

// How the server cuts what a source sends, so that a message arrives in several lists.
constexpr size_t bytesPerPacket = 5;
// At 5 bytes a packet a list carries up to 15 bytes, so a message of 20 arrives as lists of 15 and
// 5.
constexpr size_t packetsPerList = 3;
constexpr size_t eventPacketsPerList = 2;
} // namespace

//==============================================================================
StandInMidiServer& StandInMidiServer::Get()
{
    static StandInMidiServer server;
    return server;
}

StandInMidiServer::StandInMidiServer() = default;
StandInMidiServer::~StandInMidiServer() = default;

// Refs count up and aren't handed out again, so a stale one finds nothing instead of a newer
// object.
MIDIObjectRef StandInMidiServer::Add (Object object)
{
    const auto ref = mNextRef++;
    mObjects.emplace (ref, std::move (object));
    return ref;
}

// The pointer leads into the table, so it is good only while mLock is held and the object isn't
// removed. A ref of another kind gives null just as an unknown one does.
const StandInMidiServer::Object* StandInMidiServer::Find (MIDIObjectRef object, Kind kind) const
{
    const auto found = mObjects.find (object);
    return found != mObjects.end() && found->second.kind == kind ? &found->second : nullptr;
}

MIDIObjectType StandInMidiServer::TypeOf (Kind kind)
{
    switch (kind)
    {
        case Kind::Device:
            return kMIDIObjectType_Device;
        case Kind::Entity:
            return kMIDIObjectType_Entity;
        case Kind::Source:
            return kMIDIObjectType_Source;
        case Kind::Destination:
            return kMIDIObjectType_Destination;
        case Kind::Client:
        case Kind::OutputPort:
        case Kind::InputPort:
            break;
    }

    return kMIDIObjectType_Other;
}

// Only queues the note; PostNotesLocked sends it. A virtual endpoint passes entity 0 and is
// announced with a parent of type Other.
void StandInMidiServer::NoteAddedOrRemoved (MIDIObjectRef endpoint, Kind kind, MIDIObjectRef entity, bool added)
{
    Note note;
    note.addRemove = { added ? kMIDIMsgObjectAdded : kMIDIMsgObjectRemoved, (UInt32) sizeof (MIDIObjectAddRemoveNotification), entity, entity != 0 ? kMIDIObjectType_Entity : kMIDIObjectType_Other, endpoint, TypeOf (kind) };
    mNotes.push_back (note);
}

// Hands the queued notes to the clients and empties the queue. Called once a whole change is made,
// so that a device with several endpoints is announced in one batch.
void StandInMidiServer::PostNotesLocked()
{
    if (mNotes.empty())
        return;

    // To each client on the message thread it was made on; one gone by then hears nothing.
    for (const auto& [ref, object] : mObjects)
    {
        // Clients made off the message thread have no notifyProc set and are passed over.
        if (object.kind != Kind::Client || object.notifyProc == nullptr)
            continue;

        // Captures the client's ref rather than a pointer, since the client may be removed before
        // the message thread gets here, and a copy of the notes, since mNotes is cleared below.
        juce::MessageManager::callAsync ([this, client = ref, notes = mNotes]
                                         {
                                             MIDINotifyProc proc = nullptr;
                                             void* refCon = nullptr;

                                             {
                                                 const std::lock_guard<std::mutex> lock (mLock);
                                                 const auto* found = Find (client, Kind::Client);

                                                 if (found == nullptr)
                                                     return;

                                                 proc = found->notifyProc;
                                                 refCon = found->notifyRefCon;
                                             }

                                             // mLock has been let go by now, because a notify
                                             // procedure may ask the server for its endpoints, and
                                             // one thread can't lock a std::mutex twice.
                                             for (const auto& note : notes)
                                                 proc (note.isPropertyChange ? reinterpret_cast<const MIDINotification*> (&note.propertyChange)
                                                                             : reinterpret_cast<const MIDINotification*> (&note.addRemove),
                                                       refCon); });
    }

    mNotes.clear();
}

// Climbs at most three levels, from endpoint to entity to device, and stops at the first that is
// offline. A ref not in the table counts as online.
bool StandInMidiServer::IsOfflineLocked (MIDIObjectRef object) const
{
    // An endpoint is offline with its entity or its device.
    for (int depth = 0; depth < 3 && object != 0; ++depth)
    {
        const auto found = mObjects.find (object);

        if (found == mObjects.end())
            return false;

        if (found->second.offline != 0)
            return true;

        // A virtual endpoint's parent is its client, which has no say in this, so the climb ends
        // there.
        object = found->second.isVirtual ? 0 : found->second.parent;
    }

    return false;
}

// Takes the object and everything beneath it out of the table and lists the refs in removed,
// parent first: a device with one entity and one source gives device, entity, source. The caller
// posts the notes, and waits for deliveries where it needs to.
void StandInMidiServer::RemoveLocked (MIDIObjectRef object, std::vector<MIDIObjectRef>& removed)
{
    // Done before the erase, while the endpoint's kind and parent can still be read.
    if (const auto found = mObjects.find (object); found != mObjects.end() && (found->second.kind == Kind::Source || found->second.kind == Kind::Destination))
        NoteAddedOrRemoved (object, found->second.kind, found->second.isVirtual ? 0 : found->second.parent, false);

    if (mObjects.erase (object) == 0)
        return;

    removed.push_back (object);
    // Collected first and removed after the loop, because each removal erases from the map being
    // walked.
    std::vector<MIDIObjectRef> children;

    for (auto& [ref, child] : mObjects)
    {
        if (child.parent == object)
            children.push_back (ref);

        child.connections.erase (object);
        child.packers.erase (object);
    }

    for (auto child : children)
        RemoveLocked (child, removed);
}

// Call without mLock: a delivery under way takes mLock itself, so waiting with it held could leave
// both stuck.
void StandInMidiServer::WaitForRemoved (const std::vector<MIDIObjectRef>& removed)
{
    for (auto ref : removed)
    {
        mToDestinations.WaitNotDelivering (ref);

        // Left out under this fault, so a read can still run after its port's disposal has
        // returned.
        if (! mReadsOutliveDispose)
            mToInputs.WaitNotDelivering (ref);
    }
}

//==============================================================================
StandInMidiServer::AddedDevice StandInMidiServer::AddDevice (const std::string& name, const std::vector<EntitySpec>& entities)
{
    const std::lock_guard<std::mutex> lock (mLock);
    AddedDevice added;
    added.device = Add (Object (Kind::Device, name));

    for (const auto& entry : entities)
    {
        const auto entity = Add (Object (Kind::Entity, entry.entityName, added.device));
        added.entities.push_back (entity);

        const auto endpoint = [&] (bool wanted, Kind kind) -> MIDIEndpointRef
        {
            if (! wanted)
                return 0;

            Object object (kind, entry.endpointName, entity);
            object.reader = std::make_shared<CoreMidiEventListReader>();
            const auto ref = Add (std::move (object));
            NoteAddedOrRemoved (ref, kind, entity, true);
            return ref;
        };

        // One entry for each entity, 0 where it lacks that direction, so the same index in
        // entities, sources and destinations names things that belong together.
        added.sources.push_back (endpoint (entry.hasSource, Kind::Source));
        added.destinations.push_back (endpoint (entry.hasDestination, Kind::Destination));
    }

    PostNotesLocked();
    return added;
}

// A ref not in the table changes nothing. Otherwise it returns after deliveries under way to the
// removed objects have ended, unless reads are set to outlive disposal.
void StandInMidiServer::RemoveObject (MIDIObjectRef object)
{
    std::vector<MIDIObjectRef> removed;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        RemoveLocked (object, removed);
        PostNotesLocked();
    }

    WaitForRemoved (removed);
}

void StandInMidiServer::SetOffline (MIDIObjectRef object, bool offline)
{
    const std::lock_guard<std::mutex> lock (mLock);
    const auto found = mObjects.find (object);

    if (found == mObjects.end() || found->second.offline == (offline ? 1 : 0))
        return;

    found->second.offline = offline ? 1 : 0;
    Note note;
    note.isPropertyChange = true;
    // Names just this object. Endpoints below an offline device send no notes of their own, though
    // GetLiveEndpointsLocked leaves them out.
    note.propertyChange = { kMIDIMsgPropertyChanged, (UInt32) sizeof (MIDIObjectPropertyChangeNotification), object, TypeOf (found->second.kind), kMIDIPropertyOffline };
    mNotes.push_back (note);
    PostNotesLocked();
}

void StandInMidiServer::SendFromSource (MIDIEndpointRef source, const std::vector<UInt8>& bytes)
{
    Received (source, bytes);
}

// Waits first and locks after, since deliveries need mLock to finish. Gives everything gathered
// since the destination was added; a virtual destination gathers nothing here, because its bytes
// go to its read procedure.
std::vector<UInt8> StandInMidiServer::GetBytesReceived (MIDIEndpointRef destination)
{
    WaitUntilDelivered();
    const std::lock_guard<std::mutex> lock (mLock);
    const auto* found = Find (destination, Kind::Destination);
    return found != nullptr ? found->received : std::vector<UInt8>();
}

// Send takes a failure only once port and destination have been found, so a send to a wrong ref
// doesn't use one up.
void StandInMidiServer::FailSends (int count, OSStatus status)
{
    const std::lock_guard<std::mutex> lock (mLock);
    mFailSends.FailNext (count, status);
}

void StandInMidiServer::SetReadDelayMs (int delayMs)
{
    mToInputs.SetDelayMs (delayMs);
}

void StandInMidiServer::SetReadQueueLimit (size_t lists)
{
    mToInputs.SetLimit (lists);
}

int StandInMidiServer::GetNumDroppedMessages() const
{
    return mToInputs.GetNumDropped();
}

void StandInMidiServer::SetReadsOutliveDispose (bool outlive)
{
    mReadsOutliveDispose = outlive;
}

// ResetFaults leaves this count as it is, so compare it with a value read earlier.
int StandInMidiServer::GetNumReadsAfterDispose() const
{
    const std::lock_guard<std::mutex> lock (mLock);
    return mReadsAfterDispose;
}

// Takes a snapshot of the endpoint lists and of each object's offline state, which GetEndpoints
// and GetOffline then answer from until the lists are unfrozen.
void StandInMidiServer::SetListsFrozen (bool frozen)
{
    const std::lock_guard<std::mutex> lock (mLock);
    mListsFrozen = false;
    mFrozenSources = GetLiveEndpointsLocked (true);
    mFrozenDestinations = GetLiveEndpointsLocked (false);
    mFrozenOffline.clear();

    // Covers every object, not just endpoints, and counts the parents: an endpoint under an
    // offline device is noted as 1. Send also uses these keys to tell what was known at the
    // freeze.
    for (const auto& [ref, object] : mObjects)
        mFrozenOffline[ref] = IsOfflineLocked (ref) ? 1 : 0;

    mListsFrozen = frozen;
}

void StandInMidiServer::SetHasEventLists (bool has)
{
    const std::lock_guard<std::mutex> lock (mLock);
    mHasEventLists = has;
}

bool StandInMidiServer::HasEventLists() const
{
    const std::lock_guard<std::mutex> lock (mLock);
    return mHasEventLists;
}

// Also forgets the record of what was handed over, while objects, connections and bytes received
// stay.
void StandInMidiServer::ResetFaults()
{
    mToInputs.ResetFaults();
    mReadsOutliveDispose = false;
    const std::lock_guard<std::mutex> lock (mLock);
    mFailSends.Reset();
    mHasEventLists = true;
    mListsFrozen = false;
    mHanded.Clear();
}

// Destinations first: a virtual destination's read procedure may pass bytes on through
// MIDIReceived, which puts them in the input queue. Don't call it with mLock held.
void StandInMidiServer::WaitUntilDelivered()
{
    mToDestinations.WaitUntilIdle();
    mToInputs.WaitUntilIdle();
}

// Records go by destination name, so destinations of the same name share one.
StandInMidiServer::Handed StandInMidiServer::GetHanded (const std::string& destinationName) const
{
    const std::lock_guard<std::mutex> lock (mLock);
    return mHanded.Get (destinationName);
}

void StandInMidiServer::ClearHanded()
{
    const std::lock_guard<std::mutex> lock (mLock);
    mHanded.Clear();
}

//==============================================================================
OSStatus StandInMidiServer::CreateClient (CFStringRef, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient)
{
    if (outClient == nullptr)
        return kMIDIUnknownError;

    Object client (Kind::Client);

    // Only a thread with a run loop gets them: here, the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        client.notifyProc = notifyProc;
        client.notifyRefCon = notifyRefCon;
    }

    const std::lock_guard<std::mutex> lock (mLock);
    *outClient = Add (std::move (client));
    return noErr;
}

// Takes the client's ports and virtual endpoints along. The wait comes after the lock is let go,
// as WaitForRemoved requires.
OSStatus StandInMidiServer::DisposeClient (MIDIClientRef client)
{
    std::vector<MIDIObjectRef> removed;

    {
        const std::lock_guard<std::mutex> lock (mLock);

        if (Find (client, Kind::Client) == nullptr)
            return kMIDIInvalidClient;

        RemoveLocked (client, removed);
        PostNotesLocked();
    }

    WaitForRemoved (removed);
    return noErr;
}

OSStatus StandInMidiServer::CreateOutputPort (MIDIClientRef client, MIDIPortRef* outPort)
{
    const std::lock_guard<std::mutex> lock (mLock);

    if (Find (client, Kind::Client) == nullptr)
        return kMIDIInvalidClient;

    *outPort = Add (Object (Kind::OutputPort, {}, client));
    return noErr;
}

// Takes either a read procedure or a block. The block decides: when it is set, Received sends this
// port event lists, and otherwise packet lists.
OSStatus StandInMidiServer::CreateInputPort (MIDIClientRef client, MIDIReadProc readProc, void* refCon, MIDIReceiveBlock block, MIDIPortRef* outPort)
{
    const std::lock_guard<std::mutex> lock (mLock);

    if (Find (client, Kind::Client) == nullptr)
        return kMIDIInvalidClient;

    Object port (Kind::InputPort, {}, client);
    port.readProc = readProc;
    port.refCon = refCon;
    port.receiveBlock = std::move (block);
    *outPort = Add (std::move (port));
    return noErr;
}

OSStatus StandInMidiServer::DisposePort (MIDIPortRef port)
{
    std::vector<MIDIObjectRef> removed;

    {
        const std::lock_guard<std::mutex> lock (mLock);

        if (Find (port, Kind::InputPort) == nullptr && Find (port, Kind::OutputPort) == nullptr)
            return kMIDIInvalidPort;

        RemoveLocked (port, removed);
    }

    WaitForRemoved (removed);
    return noErr;
}

OSStatus StandInMidiServer::ConnectSource (MIDIPortRef port, MIDIEndpointRef source, void* connRefCon)
{
    const std::lock_guard<std::mutex> lock (mLock);
    const auto found = mObjects.find (port);

    if (found == mObjects.end() || found->second.kind != Kind::InputPort)
        return kMIDIInvalidPort;

    if (Find (source, Kind::Source) == nullptr)
        return Find (source, Kind::Destination) != nullptr ? kMIDIWrongEndpointType : kMIDIObjectNotFound;

    // Connecting the same source again just replaces its connRefCon, so nothing arrives twice.
    found->second.connections[source] = connRefCon;
    return noErr;
}

OSStatus StandInMidiServer::DisconnectSource (MIDIPortRef port, MIDIEndpointRef source)
{
    const std::lock_guard<std::mutex> lock (mLock);
    const auto found = mObjects.find (port);

    if (found == mObjects.end() || found->second.kind != Kind::InputPort)
        return kMIDIInvalidPort;

    // The packer goes too, so a later connection starts without the remains of an unfinished
    // message.
    found->second.packers.erase (source);
    return found->second.connections.erase (source) > 0 ? noErr : kMIDINoConnection;
}

OSStatus StandInMidiServer::CreateVirtualEndpoint (MIDIClientRef client, CFStringRef name, bool isSource, MIDIReadProc readProc, void* refCon, MIDIEndpointRef* outEndpoint)
{
    std::string text;

    // Room for the longest possible text and its terminator: "Out" has length 3, so 3 * 3 + 1 =
    // 10. A null name has length 0 and fails the copy, which leaves the text empty.
    if (const auto length = CFStringGetMaximumSizeForEncoding (CFStringGetLength (name), kCFStringEncodingUTF8) + 1; length > 0)
    {
        std::vector<char> buffer ((size_t) length, 0);

        if (CFStringGetCString (name, buffer.data(), length, kCFStringEncodingUTF8) != 0)
            text = buffer.data();
    }

    const std::lock_guard<std::mutex> lock (mLock);

    if (Find (client, Kind::Client) == nullptr)
        return kMIDIInvalidClient;

    Object endpoint (isSource ? Kind::Source : Kind::Destination, text, client, true);
    endpoint.readProc = readProc;
    endpoint.refCon = refCon;
    endpoint.reader = std::make_shared<CoreMidiEventListReader>();
    *outEndpoint = Add (std::move (endpoint));
    NoteAddedOrRemoved (*outEndpoint, isSource ? Kind::Source : Kind::Destination, 0, true);
    PostNotesLocked();
    return noErr;
}

OSStatus StandInMidiServer::DisposeEndpoint (MIDIEndpointRef endpoint)
{
    std::vector<MIDIObjectRef> removed;

    {
        const std::lock_guard<std::mutex> lock (mLock);
        const auto found = mObjects.find (endpoint);

        if (found == mObjects.end() || ! found->second.isVirtual)
            return kMIDIUnknownEndpoint;

        RemoveLocked (endpoint, removed);
        PostNotesLocked();
    }

    // Not waited for: its read procedure's data is the client's, which outlives its endpoints.
    return noErr;
}

std::vector<MIDIEndpointRef> StandInMidiServer::GetEndpoints (bool sources) const
{
    const std::lock_guard<std::mutex> lock (mLock);

    if (mListsFrozen)
        return sources ? mFrozenSources : mFrozenDestinations;

    return GetLiveEndpointsLocked (sources);
}

// Looks at the live table even while the lists are frozen, which SetListsFrozen needs for its
// snapshot.
std::vector<MIDIEndpointRef> StandInMidiServer::GetLiveEndpointsLocked (bool sources) const
{
    std::vector<MIDIEndpointRef> endpoints;

    for (const auto& [ref, object] : mObjects)
        if (object.kind == (sources ? Kind::Source : Kind::Destination) && ! IsOfflineLocked (ref))
            endpoints.push_back (ref);

    return endpoints;
}

OSStatus StandInMidiServer::GetEntity (MIDIEndpointRef endpoint, MIDIEntityRef* outEntity) const
{
    const std::lock_guard<std::mutex> lock (mLock);
    *outEntity = 0;
    const auto* found = Find (endpoint, Kind::Source);

    if (found == nullptr)
        found = Find (endpoint, Kind::Destination);

    if (found == nullptr)
        return kMIDIObjectNotFound;

    // Has to be tested before the parent is used, since a virtual endpoint's parent is a client
    // and not an entity.
    if (found->isVirtual)
        return kMIDIObjectNotFound;

    *outEntity = found->parent;
    return noErr;
}

OSStatus StandInMidiServer::GetDevice (MIDIEntityRef entity, MIDIDeviceRef* outDevice) const
{
    const std::lock_guard<std::mutex> lock (mLock);
    *outDevice = 0;
    const auto* found = Find (entity, Kind::Entity);

    if (found == nullptr)
        return kMIDIObjectNotFound;

    *outDevice = found->parent;
    return noErr;
}

OSStatus StandInMidiServer::GetName (MIDIObjectRef object, std::string& name) const
{
    const std::lock_guard<std::mutex> lock (mLock);
    const auto found = mObjects.find (object);

    if (found == mObjects.end())
        return kMIDIObjectNotFound;

    if (! found->second.hasName)
        return kMIDIUnknownProperty;

    name = found->second.name;
    return noErr;
}

OSStatus StandInMidiServer::GetOffline (MIDIObjectRef object, SInt32& offline) const
{
    const std::lock_guard<std::mutex> lock (mLock);

    // Frozen: as it was, even for what has gone since.
    if (const auto frozen = mFrozenOffline.find (object); mListsFrozen && frozen != mFrozenOffline.end())
    {
        offline = frozen->second;
        return noErr;
    }

    const auto found = mObjects.find (object);

    if (found == mObjects.end())
        return kMIDIObjectNotFound;

    // The object's own setting; its parents aren't asked.
    offline = found->second.offline;
    return noErr;
}

//==============================================================================
OSStatus StandInMidiServer::Send (MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList* packets, const MIDIEventList* events)
{
    std::vector<UInt8> bytes;

    {
        const std::lock_guard<std::mutex> lock (mLock);

        if (Find (port, Kind::OutputPort) == nullptr)
            return kMIDIInvalidPort;

        const auto found = mObjects.find (destination);

        // A stale system takes a send to what it still lists, and it goes nowhere.
        if (found == mObjects.end() && mListsFrozen && mFrozenOffline.count (destination) > 0)
            return noErr;

        if (found == mObjects.end() || found->second.kind != Kind::Destination)
            return kMIDIObjectNotFound;

        if (const auto failure = mFailSends.TakeFailure())
            return *failure;

        auto& handed = mHanded.Of (found->second.name);

        if (events != nullptr)
        {
            if (events->protocol != kMIDIProtocol_1_0)
                return kMIDINotPermitted;

            ++handed.eventLists;
            const auto* packet = &events->packet[0];

            for (UInt32 i = 0; i < events->numPackets; ++i)
            {
                handed.words.insert (handed.words.end(), packet->words, packet->words + packet->wordCount);
                // Turns the words back into MIDI bytes. The reader belongs to the destination and
                // stays between sends, rather than starting anew for each list.
                found->second.reader->Read (packet->words, packet->wordCount, bytes);
                packet = MIDIEventPacketNext (packet);
            }
        }
        else
        {
            ++handed.packetLists;
            const auto* packet = &packets->packet[0];

            for (UInt32 i = 0; i < packets->numPackets; ++i)
            {
                UInt16 length = 0;
                std::memcpy (&length, reinterpret_cast<const Byte*> (packet) + offsetof (MIDIPacket, length), sizeof (length));
                const auto* data = reinterpret_cast<const Byte*> (packet) + offsetof (MIDIPacket, data);
                handed.bytes.insert (handed.bytes.end(), data, data + length);
                bytes.insert (bytes.end(), data, data + length);
                packet = MIDIPacketNext (packet);
            }
        }

        // Counts MIDI bytes for both kinds: for an event list, the bytes read out of its words,
        // not the size of the words.
        handed.sendSizes.push_back (bytes.size());
    }

    DeliverToDestination (destination, std::move (bytes));
    return noErr;
}

void StandInMidiServer::DeliverToDestination (MIDIEndpointRef destination, std::vector<UInt8> bytes)
{
    if (bytes.empty())
        return;

    // Queued under the destination's ref, by which WaitForRemoved waits. The lambda owns the bytes
    // and looks the destination up when it runs, so bytes for one removed meanwhile are dropped.
    mToDestinations.PushMessage ({ { destination, [this, destination, bytes = std::move (bytes)]
                                     {
                                         MIDIReadProc readProc = nullptr;
                                         void* refCon = nullptr;

                                         {
                                             const std::lock_guard<std::mutex> lock (mLock);
                                             const auto found = mObjects.find (destination);

                                             if (found == mObjects.end())
                                                 return;

                                             if (! found->second.isVirtual)
                                             {
                                                 auto& received = found->second.received;
                                                 received.insert (received.end(), bytes.begin(), bytes.end());
                                                 return;
                                             }

                                             readProc = found->second.readProc;
                                             refCon = found->second.refCon;
                                         }

                                         // MIDIPacketList already has room for its header and one
                                         // packet, so the byte count on top is ample.
                                         auto storage = MakeStorage (sizeof (MIDIPacketList) + bytes.size());
                                         auto* list = reinterpret_cast<MIDIPacketList*> (storage.data());
                                         MIDIPacketListAdd (list, storage.size() * sizeof (UInt64), MIDIPacketListInit (list), 0, bytes.size(), bytes.data());

                                         // Called without mLock, so the read procedure may call
                                         // back into the server. The last argument is null because
                                         // a virtual destination has no connection behind it.
                                         if (readProc != nullptr)
                                             readProc (list, refCon, nullptr);
                                     } } });
}

// Cuts the bytes into lists for each connected port while mLock is held, then queues the lists
// once it is released. A source with no port connected is no error.
OSStatus StandInMidiServer::Received (MIDIEndpointRef source, const std::vector<UInt8>& bytes)
{
    struct Delivery
    {
        MIDIPortRef port;
        // Shared, so copying a delivery into its queue item copies a pointer, and the list stays
        // alive until it has been read.
        std::shared_ptr<ListStorage> list;
        bool eventList;
    };

    std::vector<Delivery> deliveries;

    {
        const std::lock_guard<std::mutex> lock (mLock);

        if (Find (source, Kind::Source) == nullptr)
            return kMIDIObjectNotFound;

        for (auto& [ref, port] : mObjects)
        {
            if (port.kind != Kind::InputPort || port.connections.count (source) == 0)
                continue;

            if (port.receiveBlock)
            {
                // One packer for each pair of port and source, so pieces from two sources don't
                // run together. It stays between calls because a message may come in pieces.
                auto& packer = port.packers[source];

                if (packer == nullptr)
                    packer = std::make_shared<CoreMidiSysexPacker>();

                std::vector<UInt32> words;

                if (! packer->PackPiece (bytes.data(), bytes.size(), words))
                    continue;

                // A few event packets per list, one Universal MIDI Packet each.
                for (size_t i = 0; i < words.size();)
                {
                    auto storage = std::make_shared<ListStorage> (MakeStorage (sizeof (MIDIEventList) * eventPacketsPerList));
                    auto* list = reinterpret_cast<MIDIEventList*> (storage->data());
                    auto* packet = MIDIEventListInit (list, kMIDIProtocol_1_0);

                    for (size_t n = 0; n < eventPacketsPerList && i < words.size(); ++n)
                    {
                        // The first word of each packet tells its length. With four packets of two
                        // words, i goes 0, 2, 4, 6, 8, which makes two lists of two packets.
                        const auto count = (size_t) CoreMidiSysexPacker::GetPacketWordCount (words[i]);
                        packet = MIDIEventListAdd (list, storage->size() * sizeof (UInt64), packet, 0, count, words.data() + i);
                        i += count;
                    }

                    deliveries.push_back ({ ref, storage, true });
                }
            }
            else
            {
                for (size_t i = 0; i < bytes.size();)
                {
                    auto storage = std::make_shared<ListStorage> (MakeStorage (sizeof (MIDIPacketList) * packetsPerList));
                    auto* list = reinterpret_cast<MIDIPacketList*> (storage->data());
                    auto* packet = MIDIPacketListInit (list);

                    for (size_t n = 0; n < packetsPerList && i < bytes.size(); ++n)
                    {
                        // The last packet takes what is left: 17 bytes become packets of 5, 5 and
                        // 5 in one list and 2 in the next.
                        const auto size = std::min (bytesPerPacket, bytes.size() - i);
                        packet = MIDIPacketListAdd (list, storage->size() * sizeof (UInt64), packet, 0, size, bytes.data() + i);
                        i += size;
                    }

                    deliveries.push_back ({ ref, storage, false });
                }
            }
        }
    }

    std::vector<std::pair<StandInDeliveryThread::Target, StandInDeliveryThread::Item>> items;

    for (const auto& delivery : deliveries)
    {
        items.push_back ({ delivery.port, [this, delivery, source]
                           {
                               MIDIReadProc readProc = nullptr;
                               void* refCon = nullptr;
                               void* connRefCon = nullptr;
                               MIDIReceiveBlock block;

                               {
                                   const std::lock_guard<std::mutex> lock (mLock);
                                   const auto found = mObjects.find (delivery.port);

                                   // The port may have been closed or disconnected since the list
                                   // was queued, and then the list is dropped.
                                   if (found == mObjects.end() || found->second.connections.count (source) == 0)
                                       return;

                                   readProc = found->second.readProc;
                                   refCon = found->second.refCon;
                                   connRefCon = found->second.connections[source];
                                   // Copied, so the call below still has its block if the port is
                                   // removed meanwhile.
                                   block = found->second.receiveBlock;
                               }

                               // Found, and on its way: a close may land now.
                               if (mReadsOutliveDispose)
                               {
                                   // The pause gives another thread time to dispose of the port.
                                   // If that has happened, the read is counted and still made.
                                   std::this_thread::sleep_for (std::chrono::microseconds (200));
                                   const std::lock_guard<std::mutex> lock (mLock);

                                   if (mObjects.count (delivery.port) == 0)
                                       ++mReadsAfterDispose;
                               }

                               // An event list is cut only for a port with a block, so the block
                               // needs no null check here, while a port's readProc can be null.
                               if (delivery.eventList)
                                   block (reinterpret_cast<const MIDIEventList*> (delivery.list->data()), connRefCon);
                               else if (readProc != nullptr)
                                   readProc (reinterpret_cast<const MIDIPacketList*> (delivery.list->data()), refCon, connRefCon);
                           } });
    }

    // All lists of the message go in with one call, those for different ports included, so the
    // queue takes them as one message.
    if (! items.empty())
        mToInputs.PushMessage (std::move (items));

    return noErr;
}
