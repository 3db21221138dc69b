#pragma once

/*
    The CoreMIDI and CoreFoundation calls that CoreMidiPlatform and the emulated device's CoreMIDI
    client make, for systems without CoreMIDI: the tests and the rehearsal run those files here on
    this stand-in. Declared from the published reference of the two frameworks (types, sizes,
    layouts and signatures as documented); the behaviour behind them is StandInMidiServer's.

    Kept as documented: object references are 32-bit, results are OSStatus values, MIDIPacket and
    MIDIEventPacket are packed to 4 bytes inside their variable-length lists, lists are built with
    their Init and Add functions, properties are read by a CFStringRef key, and read procedures
    and receive blocks are called on a thread of the server's own, notifications on the thread
    that made the client. One difference: where the
    documented call takes a block (MIDIReceiveBlock), this one takes a C++ callable, since blocks
    are a compiler extension of Apple's.
*/

#include <cstddef>
#include <cstdint>
#include <functional>

//==============================================================================
// CoreFoundation

using UInt8 = std::uint8_t;
using Byte = std::uint8_t;
using UInt16 = std::uint16_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using UInt64 = std::uint64_t;
using Boolean = unsigned char;
using OSStatus = SInt32;
using CFIndex = long;
using CFTypeRef = const void*;
using CFAllocatorRef = const void*;
using CFStringEncoding = UInt32;

/** An immutable string, reference counted; released with CFRelease. */
struct StandInString;
using CFStringRef = const StandInString*;

constexpr OSStatus noErr = 0;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

CFStringRef CFStringCreateWithCString (CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CFIndex CFStringGetLength (CFStringRef theString);
CFIndex CFStringGetMaximumSizeForEncoding (CFIndex length, CFStringEncoding encoding);
Boolean CFStringGetCString (CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
void CFRelease (CFTypeRef cf);

/** For strings: the same text. */
Boolean CFEqual (CFTypeRef cf1, CFTypeRef cf2);

//==============================================================================
// CoreMIDI: objects and properties

using MIDIObjectRef = UInt32;
using MIDIClientRef = MIDIObjectRef;
using MIDIPortRef = MIDIObjectRef;
using MIDIDeviceRef = MIDIObjectRef;
using MIDIEntityRef = MIDIObjectRef;
using MIDIEndpointRef = MIDIObjectRef;
using MIDITimeStamp = UInt64;
using ItemCount = unsigned long;
using ByteCount = unsigned long;

enum MIDIProtocolID : SInt32
{
    kMIDIProtocol_1_0 = 1,
    kMIDIProtocol_2_0 = 2
};

enum : OSStatus
{
    kMIDIInvalidClient = -10830,
    kMIDIInvalidPort = -10831,
    kMIDIWrongEndpointType = -10832,
    kMIDINoConnection = -10833,
    kMIDIUnknownEndpoint = -10834,
    kMIDIUnknownProperty = -10835,
    kMIDIWrongPropertyType = -10836,
    kMIDINoCurrentSetup = -10837,
    kMIDIMessageSendErr = -10838,
    kMIDIServerStartErr = -10839,
    kMIDISetupFormatErr = -10840,
    kMIDIWrongThread = -10841,
    kMIDIObjectNotFound = -10842,
    kMIDIIDNotUnique = -10843,
    kMIDINotPermitted = -10844,
    kMIDIUnknownError = -10845
};

extern const CFStringRef kMIDIPropertyName;
extern const CFStringRef kMIDIPropertyOffline;

/** The string is the caller's to release. */
OSStatus MIDIObjectGetStringProperty (MIDIObjectRef obj, CFStringRef propertyID, CFStringRef* str);
OSStatus MIDIObjectGetIntegerProperty (MIDIObjectRef obj, CFStringRef propertyID, SInt32* outValue);

ItemCount MIDIGetNumberOfSources();
MIDIEndpointRef MIDIGetSource (ItemCount sourceIndex0);
ItemCount MIDIGetNumberOfDestinations();
MIDIEndpointRef MIDIGetDestination (ItemCount destIndex0);

/** A virtual endpoint has no entity: 0 and an error. */
OSStatus MIDIEndpointGetEntity (MIDIEndpointRef inEndpoint, MIDIEntityRef* outEntity);
OSStatus MIDIEntityGetDevice (MIDIEntityRef inEntity, MIDIDeviceRef* outDevice);

//==============================================================================
// CoreMIDI: packet lists (bytes) and event lists (Universal MIDI Packets)

#pragma pack(push, 4)
struct MIDIPacket
{
    MIDITimeStamp timeStamp;
    UInt16 length;
    Byte data[256];
};

struct MIDIPacketList
{
    UInt32 numPackets;
    MIDIPacket packet[1];
};

struct MIDIEventPacket
{
    MIDITimeStamp timeStamp;
    UInt32 wordCount;
    UInt32 words[64];
};

struct MIDIEventList
{
    MIDIProtocolID protocol;
    UInt32 numPackets;
    MIDIEventPacket packet[1];
};
#pragma pack(pop)

MIDIPacket* MIDIPacketListInit (MIDIPacketList* pktlist);

/** Null when the packet does not fit in listSize bytes. */
MIDIPacket* MIDIPacketListAdd (MIDIPacketList* pktlist, ByteCount listSize, MIDIPacket* curPacket, MIDITimeStamp time, ByteCount nData, const Byte* data);
MIDIPacket* MIDIPacketNext (const MIDIPacket* pkt);

MIDIEventPacket* MIDIEventListInit (MIDIEventList* evtlist, MIDIProtocolID protocol);

/** Null when the packet does not fit in listSize bytes. */
MIDIEventPacket* MIDIEventListAdd (MIDIEventList* evtlist, ByteCount listSize, MIDIEventPacket* curPacket, MIDITimeStamp time, ByteCount wordCount, const UInt32* words);
MIDIEventPacket* MIDIEventPacketNext (const MIDIEventPacket* pkt);

//==============================================================================
// CoreMIDI: clients, ports, sending and receiving

enum MIDINotificationMessageID : SInt32
{
    kMIDIMsgSetupChanged = 1,
    kMIDIMsgObjectAdded = 2,
    kMIDIMsgObjectRemoved = 3,
    kMIDIMsgPropertyChanged = 4,
    kMIDIMsgThruConnectionsChanged = 5,
    kMIDIMsgSerialPortOwnerChanged = 6,
    kMIDIMsgIOError = 7
};

enum MIDIObjectType : SInt32
{
    kMIDIObjectType_Other = -1,
    kMIDIObjectType_Device = 0,
    kMIDIObjectType_Entity = 1,
    kMIDIObjectType_Source = 2,
    kMIDIObjectType_Destination = 3
};

/** The head of every notification; messageSize is the size of the whole one. */
struct MIDINotification
{
    MIDINotificationMessageID messageID;
    UInt32 messageSize;
};

/** kMIDIMsgObjectAdded and kMIDIMsgObjectRemoved; parent may be 0 (a virtual endpoint's). */
struct MIDIObjectAddRemoveNotification
{
    MIDINotificationMessageID messageID;
    UInt32 messageSize;
    MIDIObjectRef parent;
    MIDIObjectType parentType;
    MIDIObjectRef child;
    MIDIObjectType childType;
};

/** kMIDIMsgPropertyChanged. */
struct MIDIObjectPropertyChangeNotification
{
    MIDINotificationMessageID messageID;
    UInt32 messageSize;
    MIDIObjectRef object;
    MIDIObjectType objectType;
    CFStringRef propertyName;
};

using MIDINotifyProc = void (*) (const MIDINotification* message, void* refCon);
using MIDIReadProc = void (*) (const MIDIPacketList* pktlist, void* readProcRefCon, void* srcConnRefCon);
using MIDIReceiveBlock = std::function<void (const MIDIEventList* evtlist, void* srcConnRefCon)>;

/** The notifications reach notifyProc on the run loop of the thread that made the client: here
    only the JUCE message thread has one, so a client made elsewhere hears nothing. */
OSStatus MIDIClientCreate (CFStringRef name, MIDINotifyProc notifyProc, void* notifyRefCon, MIDIClientRef* outClient);
OSStatus MIDIClientDispose (MIDIClientRef client);

OSStatus MIDIOutputPortCreate (MIDIClientRef client, CFStringRef portName, MIDIPortRef* outPort);
OSStatus MIDIInputPortCreate (MIDIClientRef client, CFStringRef portName, MIDIReadProc readProc, void* refCon, MIDIPortRef* outPort);
OSStatus MIDIInputPortCreateWithProtocol (MIDIClientRef client, CFStringRef portName, MIDIProtocolID protocol, MIDIPortRef* outPort, MIDIReceiveBlock receiveBlock);
OSStatus MIDIPortDispose (MIDIPortRef port);
OSStatus MIDIPortConnectSource (MIDIPortRef port, MIDIEndpointRef source, void* connRefCon);
OSStatus MIDIPortDisconnectSource (MIDIPortRef port, MIDIEndpointRef source);

OSStatus MIDISend (MIDIPortRef port, MIDIEndpointRef dest, const MIDIPacketList* pktlist);
OSStatus MIDISendEventList (MIDIPortRef port, MIDIEndpointRef dest, const MIDIEventList* evtlist);

// Virtual endpoints of a client's own, as a device emulated in a program has them.
OSStatus MIDISourceCreate (MIDIClientRef client, CFStringRef name, MIDIEndpointRef* outSrc);
OSStatus MIDIDestinationCreate (MIDIClientRef client, CFStringRef name, MIDIReadProc readProc, void* refCon, MIDIEndpointRef* outDest);
OSStatus MIDIEndpointDispose (MIDIEndpointRef endpt);
OSStatus MIDIReceived (MIDIEndpointRef src, const MIDIPacketList* pktlist);

//==============================================================================
/** Whether the calls of macOS 11 (event lists) are there: the stand-in's answer to the run-time
    check a Mac makes; a test can make it the answer of an older system. */
bool CoreMidiStandInHasEventLists();
