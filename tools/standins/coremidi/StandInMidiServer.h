#pragma once

#include "midi/coremidi/CoreMidiEventListReader.h"
#include "midi/coremidi/CoreMidiSysexPacker.h"

#include "StandInDeliveryThread.h"
#include "StandInFailSwitch.h"
#include "StandInHandedRecords.h"

#include <CoreMidiStandIn.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
    What stands behind the CoreMIDI stand-in: a small MIDI server in this process, with the objects
    a Mac has (clients, ports, devices with entities and endpoints, virtual endpoints of a client)
    and a thread of its own for each direction.

    A send to a destination is taken at once and handed over on the server's thread: to a virtual
    destination's read procedure as a packet list, an event list turned into the bytes a MIDI 1.0
    byte-stream device gets (by CoreMidiEventListReader); to a device's destination into the
    record of what it received. What a source sends reaches every input port connected to it on
    the read thread, cut into several small lists, as event lists (by CoreMidiSysexPacker) or as
    packet lists, as the port asked for.

    A client made on the JUCE message thread with a notification procedure hears, on that thread,
    each endpoint that comes (kMIDIMsgObjectAdded), goes (kMIDIMsgObjectRemoved) or goes offline or
    back (kMIDIMsgPropertyChanged, kMIDIPropertyOffline), as CoreMIDI tells a client on the run
    loop of the thread that made it. The lists leave out offline endpoints, and those of an
    offline entity or device, as Apple documents.

    For the tests: devices are added and removed as a driver would, endpoints go offline, sends
    fail with a chosen OSStatus, the read thread falls behind (a delay, and a bounded queue that
    drops whole messages), and everything the clients handed to a destination is kept as handed.
*/
class StandInMidiServer
{
public:
    static StandInMidiServer& Get();

    //==============================================================================
    /** One entity of a device; an empty name is one the object does not have. */
    struct EntitySpec
    {
        std::string entityName;
        std::string endpointName;
        bool hasSource = true;
        bool hasDestination = true;
    };

    struct AddedDevice
    {
        MIDIDeviceRef device = 0;
        std::vector<MIDIEntityRef> entities;

        /** Per entity; 0 where it has none. */
        std::vector<MIDIEndpointRef> sources, destinations;
    };

    /** A device as a driver adds it, its endpoints at the end of the lists. */
    AddedDevice AddDevice (const std::string& name, const std::vector<EntitySpec>& entities);

    /** Takes an object away with what it holds (a device its entities and endpoints). */
    void RemoveObject (MIDIObjectRef object);

    void SetOffline (MIDIObjectRef object, bool offline);

    /** From a device's source to the host, as its driver would hand the bytes over. */
    void SendFromSource (MIDIEndpointRef source, const std::vector<UInt8>& bytes);

    /** The bytes a device's destination received, once all sent before the call is delivered. */
    std::vector<UInt8> GetBytesReceived (MIDIEndpointRef destination);

    //==============================================================================
    /** The next count sends answer status and hand nothing over. */
    void FailSends (int count, OSStatus status);

    /** Each delivery on the read thread waits that long first. */
    void SetReadDelayMs (int delayMs);

    /** The read thread holds at most so many lists; a message that does not fit is dropped
        whole. 0: no bound. */
    void SetReadQueueLimit (size_t lists);

    /** Messages the read thread dropped. */
    int GetNumDroppedMessages() const;

    /** Disposing of a port or a client no longer waits for a read already running, and every read
        pauses a moment between finding its port and calling it, so that a close can land while a
        read is on its way: Apple's page does not say that MIDIPortDispose waits for one. */
    void SetReadsOutliveDispose (bool outlive);

    /** Reads that went on to their port's procedure after the port was disposed of. */
    int GetNumReadsAfterDispose() const;

    /** The lists and the offline property answer as they did when frozen, even for what has gone
        since, and a send to a destination gone since is taken and goes nowhere: a system whose
        lists are stale, as they have been reported for a client that hears no notifications. The
        notifications still go out. */
    void SetListsFrozen (bool frozen);

    void SetHasEventLists (bool has);
    bool HasEventLists() const;

    /** Back to no faults, no delay, no bound, event lists there, reads waited for, lists live;
        handed records cleared. */
    void ResetFaults();

    /** Waits until both threads have delivered everything queued before the call. */
    void WaitUntilDelivered();

    //==============================================================================
    /** What clients handed to the destinations of one name, exactly as handed. */
    struct Handed
    {
        /** Every event packet's words, in order. */
        std::vector<UInt32> words;

        /** Every MIDIPacket's bytes, in order. */
        std::vector<UInt8> bytes;

        int eventLists = 0;
        int packetLists = 0;

        /** Per call, in order: the MIDI 1.0 bytes the list stood for, F0 and F7 counted. */
        std::vector<size_t> sendSizes;
    };

    Handed GetHanded (const std::string& destinationName) const;
    void ClearHanded();

    //==============================================================================
    // The calls behind the stand-in's functions.
    OSStatus CreateClient (CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient);
    OSStatus DisposeClient (MIDIClientRef client);
    OSStatus CreateOutputPort (MIDIClientRef client, MIDIPortRef* outPort);
    OSStatus CreateInputPort (MIDIClientRef client, MIDIReadProc readProc, void* refCon, MIDIReceiveBlock block, MIDIPortRef* outPort);
    OSStatus DisposePort (MIDIPortRef port);
    OSStatus ConnectSource (MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
    OSStatus DisconnectSource (MIDIPortRef port, MIDIEndpointRef source);
    OSStatus CreateVirtualEndpoint (MIDIClientRef client, CFStringRef name, bool isSource, MIDIReadProc readProc, void* refCon, MIDIEndpointRef* outEndpoint);
    OSStatus DisposeEndpoint (MIDIEndpointRef endpoint);
    std::vector<MIDIEndpointRef> GetEndpoints (bool sources) const;
    OSStatus GetEntity (MIDIEndpointRef endpoint, MIDIEntityRef* outEntity) const;
    OSStatus GetDevice (MIDIEntityRef entity, MIDIDeviceRef* outDevice) const;
    OSStatus GetName (MIDIObjectRef object, std::string& name) const;
    OSStatus GetOffline (MIDIObjectRef object, SInt32& offline) const;
    OSStatus Send (MIDIPortRef port, MIDIEndpointRef destination, const MIDIPacketList* packets, const MIDIEventList* events);
    OSStatus Received (MIDIEndpointRef source, const std::vector<UInt8>& bytes);

private:
    enum class Kind
    {
        Client,
        OutputPort,
        InputPort,
        Device,
        Entity,
        Source,
        Destination
    };

    struct Object
    {
        explicit Object (Kind objectKind, std::string objectName = {}, MIDIObjectRef objectParent = 0, bool isVirtualEndpoint = false)
            : kind (objectKind),
              name (std::move (objectName)),
              hasName (! name.empty()),
              parent (objectParent),
              isVirtual (isVirtualEndpoint)
        {
        }

        Kind kind;
        std::string name;
        bool hasName = false;

        /** The entity of an endpoint, the device of an entity, the client of a port or of a
            virtual endpoint. */
        MIDIObjectRef parent = 0;
        bool isVirtual = false;
        SInt32 offline = 0;

        // An input port, or a virtual destination (readProc only).
        MIDIReadProc readProc = nullptr;
        void* refCon = nullptr;
        MIDIReceiveBlock receiveBlock;
        std::map<MIDIEndpointRef, void*> connections;
        std::map<MIDIEndpointRef, std::shared_ptr<CoreMidiSysexPacker>> packers;

        // A client that hears notifications, on the message thread.
        MIDINotifyProc notifyProc = nullptr;
        void* notifyRefCon = nullptr;

        // A destination: what turns event lists into its bytes, and what a device's received.
        std::shared_ptr<CoreMidiEventListReader> reader;
        std::vector<UInt8> received;
    };

    StandInMidiServer();
    ~StandInMidiServer();

    /** One notification for the clients that hear them. */
    struct Note
    {
        MIDIObjectAddRemoveNotification addRemove {};
        MIDIObjectPropertyChangeNotification propertyChange {};
        bool isPropertyChange = false;
    };

    MIDIObjectRef Add (Object object);
    /** An endpoint added or removed, for the clients; entity 0 for a virtual one (CoreMIDI names
        no parent there). */
    void NoteAddedOrRemoved (MIDIObjectRef endpoint, Kind kind, MIDIObjectRef entity, bool added);
    std::vector<MIDIEndpointRef> GetLiveEndpointsLocked (bool sources) const;
    void PostNotesLocked();
    bool IsOfflineLocked (MIDIObjectRef object) const;
    static MIDIObjectType TypeOf (Kind kind);
    void RemoveLocked (MIDIObjectRef object, std::vector<MIDIObjectRef>& removed);
    void WaitForRemoved (const std::vector<MIDIObjectRef>& removed);
    const Object* Find (MIDIObjectRef object, Kind kind) const;
    void DeliverToDestination (MIDIEndpointRef destination, std::vector<UInt8> bytes);

    mutable std::mutex mLock;
    std::map<MIDIObjectRef, Object> mObjects;
    MIDIObjectRef mNextRef = 0x10000;
    StandInHandedRecords<Handed> mHanded;
    StandInFailSwitch<OSStatus> mFailSends;
    bool mHasEventLists = true;
    std::atomic<bool> mReadsOutliveDispose { false };
    int mReadsAfterDispose = 0;
    std::vector<Note> mNotes;

    bool mListsFrozen = false;
    std::vector<MIDIEndpointRef> mFrozenSources, mFrozenDestinations;
    std::map<MIDIObjectRef, SInt32> mFrozenOffline;

    StandInDeliveryThread mToDestinations, mToInputs;
};
