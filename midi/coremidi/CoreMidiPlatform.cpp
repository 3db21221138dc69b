#include "midi/coremidi/CoreMidiPlatform.h"

#include "midi/MidiDeliveryQueue.h"
#include "midi/coremidi/CoreMidiApi.h"
#include "midi/coremidi/CoreMidiEndpointName.h"
#include "midi/coremidi/CoreMidiInputJoiner.h"
#include "midi/coremidi/CoreMidiPacketListBuilder.h"
#include "midi/coremidi/CoreMidiSysexGrouper.h"
#include "midi/coremidi/CoreMidiSysexPacker.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace
{
/** A CFString of ours, released when it goes. */
struct OwnedString
{
    CFStringRef ref = nullptr;

    ~OwnedString()
    {
        if (ref != nullptr)
            CFRelease (ref);
    }
};

juce::String ToString (CFStringRef string)
{
    if (string == nullptr)
        return {};

    const auto size = CFStringGetMaximumSizeForEncoding (CFStringGetLength (string), kCFStringEncodingUTF8) + 1;
    juce::HeapBlock<char> buffer ((size_t) size, true);
    return CFStringGetCString (string, buffer, size, kCFStringEncodingUTF8) ? juce::String::fromUTF8 (buffer) : juce::String();
}

juce::String GetName (MIDIObjectRef object)
{
    OwnedString name;
    return object != 0 && MIDIObjectGetStringProperty (object, kMIDIPropertyName, &name.ref) == noErr ? ToString (name.ref) : juce::String();
}

juce::String NameOf (MIDIEndpointRef endpoint)
{
    MIDIEntityRef entity = 0;
    MIDIDeviceRef device = 0;
    const bool hasEntity = MIDIEndpointGetEntity (endpoint, &entity) == noErr && entity != 0;

    if (hasEntity)
        MIDIEntityGetDevice (entity, &device);

    return CoreMidiEndpointName::Compose (GetName (device), GetName (entity), GetName (endpoint), hasEntity);
}

/** An endpoint without the property is online; one that has gone is not. */
bool IsOnline (MIDIEndpointRef endpoint)
{
    SInt32 offline = 0;
    const auto status = MIDIObjectGetIntegerProperty (endpoint, kMIDIPropertyOffline, &offline);
    return status == kMIDIUnknownProperty || (status == noErr && offline == 0);
}

std::vector<MIDIEndpointRef> ListEndpoints (bool sources)
{
    std::vector<MIDIEndpointRef> endpoints;
    const auto count = sources ? MIDIGetNumberOfSources() : MIDIGetNumberOfDestinations();

    for (ItemCount i = 0; i < count; ++i)
        if (const auto endpoint = sources ? MIDIGetSource (i) : MIDIGetDestination (i); endpoint != 0 && IsOnline (endpoint))
            endpoints.push_back (endpoint);

    return endpoints;
}

bool IsPresent (MIDIEndpointRef endpoint, bool source)
{
    const auto endpoints = ListEndpoints (source);
    return std::find (endpoints.begin(), endpoints.end(), endpoint) != endpoints.end();
}

juce::StringArray NamesOf (const std::vector<MIDIEndpointRef>& endpoints)
{
    juce::StringArray names;

    for (auto endpoint : endpoints)
        names.add (NameOf (endpoint));

    return names;
}

/** Room for one list of the given size, aligned for its 64-bit time stamps. */
class ListBuffer
{
public:
    template <typename List>
    List* Get (size_t bytes)
    {
        mStorage.resize (bytes / sizeof (juce::uint64) + 1);
        return reinterpret_cast<List*> (mStorage.data());
    }

private:
    std::vector<juce::uint64> mStorage;
};

/** What CoreMIDI calls back on a thread of its own, reached by a number of ours and never by an
    address: a call that comes after its object has gone finds nothing, and one that runs holds
    the lock that the object's removal waits for. JUCE 7 guards its own read callbacks so. */
template <typename Object>
class CallbackRegistry
{
public:
    juce::uint64 Add (Object& object)
    {
        const juce::ScopedLock sl (mLock);
        mObjects[++mLastId] = &object;
        return mLastId;
    }

    void Remove (juce::uint64 id)
    {
        const juce::ScopedLock sl (mLock);
        mObjects.erase (id);
    }

    template <typename Function>
    void Call (const void* refCon, Function&& call)
    {
        const juce::ScopedLock sl (mLock);

        if (const auto found = mObjects.find ((juce::uint64) reinterpret_cast<std::uintptr_t> (refCon)); found != mObjects.end())
            call (*found->second);
    }

    static void* ToRefCon (juce::uint64 id) noexcept { return reinterpret_cast<void*> ((std::uintptr_t) id); }

private:
    juce::CriticalSection mLock;
    std::map<juce::uint64, Object*> mObjects;
    juce::uint64 mLastId = 0;
};
} // namespace

//==============================================================================
/** Our CoreMIDI client and the one port every output sends through; shared with the ports so
    that one left open past the platform stays valid.

    Made on the message thread with a notification procedure, as JUCE makes its own: CoreMIDI
    tells a client of the endpoints that come, go or go offline on the run loop of the thread that
    made it, and a client that takes none has been reported to see stale lists. What it hears of
    endpoints that went is kept, so that a send there fails at once; the lists are still asked
    afresh on every call. */
class CoreMidiPlatform::Client
{
public:
    Client()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        const OwnedString name { CFStringCreateWithCString (kCFAllocatorDefault, GetApplicationName().toRawUTF8(), kCFStringEncodingUTF8) };
        mId = Registry().Add (*this);

        if (MIDIClientCreate (name.ref, Notified, CallbackRegistry<Client>::ToRefCon (mId), &mClient) != noErr)
            mClient = 0;
        else if (MIDIOutputPortCreate (mClient, name.ref, &mOutputPort) != noErr)
            mOutputPort = 0;
    }

    ~Client()
    {
        Registry().Remove (mId);

        if (mClient != 0)
            MIDIClientDispose (mClient);
    }

    bool IsAvailable() const noexcept { return mOutputPort != 0; }
    MIDIClientRef GetClient() const noexcept { return mClient; }
    MIDIPortRef GetOutputPort() const noexcept { return mOutputPort; }

    /** Whether CoreMIDI told us that one of these (an endpoint, its entity, its device) went away
        or offline, and not that it came back. */
    bool HasHeardGone (std::initializer_list<MIDIObjectRef> objects) const
    {
        const juce::ScopedLock sl (mHeardLock);

        for (auto object : objects)
            if (object != 0 && mHeardGone.count (object) > 0)
                return true;

        return false;
    }

private:
    static CallbackRegistry<Client>& Registry()
    {
        // Never destroyed: CoreMIDI may call after the statics have gone.
        static auto& registry = *new CallbackRegistry<Client>();
        return registry;
    }

    static void Notified (const MIDINotification* message, void* refCon)
    {
        if (message != nullptr)
            Registry().Call (refCon, [message] (Client& client)
                             { client.Hear (*message); });
    }

    void Hear (const MIDINotification& message)
    {
        const juce::ScopedLock sl (mHeardLock);

        if (message.messageID == kMIDIMsgObjectAdded || message.messageID == kMIDIMsgObjectRemoved)
        {
            const auto& change = reinterpret_cast<const MIDIObjectAddRemoveNotification&> (message);

            if (message.messageID == kMIDIMsgObjectRemoved)
                mHeardGone.insert (change.child);
            else
                mHeardGone.erase (change.child);
        }
        else if (message.messageID == kMIDIMsgPropertyChanged)
        {
            const auto& change = reinterpret_cast<const MIDIObjectPropertyChangeNotification&> (message);
            SInt32 offline = 0;

            if (change.propertyName != nullptr && CFEqual (change.propertyName, kMIDIPropertyOffline)
                && MIDIObjectGetIntegerProperty (change.object, kMIDIPropertyOffline, &offline) == noErr)
            {
                if (offline != 0)
                    mHeardGone.insert (change.object);
                else
                    mHeardGone.erase (change.object);
            }
        }
    }

    MIDIClientRef mClient = 0;
    MIDIPortRef mOutputPort = 0;
    juce::uint64 mId = 0;

    juce::CriticalSection mHeardLock;
    std::set<MIDIObjectRef> mHeardGone;

    JUCE_DECLARE_NON_COPYABLE (Client)
};

//==============================================================================
class CoreMidiPlatform::CoreMidiOutput : public MidiPlatform::Output
{
public:
    CoreMidiOutput (std::shared_ptr<Client> client, MIDIEndpointRef destination, const juce::String& name, bool eventLists)
        : mClient (std::move (client)),
          mDestination (destination),
          mName (name),
          mEventLists (eventLists)
    {
        if (MIDIEndpointGetEntity (destination, &mEntity) == noErr && mEntity != 0)
            MIDIEntityGetDevice (mEntity, &mDevice);
    }

    juce::String GetName() const override { return mName; }

    SendResult SendMessageNow (const juce::MidiMessage& message) override
    {
        if (! IsThere())
            return SendResult::Failed;

        // Judged as the sender cut it; what goes may be less, or more, by a group's remainder.
        if (! mGrouper.TakePiece (message.getRawData(), (size_t) message.getRawDataSize(), mSend))
            return SendResult::Failed;

        // All of it kept back for the next piece: nothing to hand over.
        bool sent = mSend.empty();

        if (! sent && ! mEventLists)
            sent = SendPacketList (mSend.data(), mSend.size());
        else if (! sent && QV2_COREMIDI_HAS_EVENT_LISTS)
            sent = SendEventList (mSend.data(), mSend.size());

        // Gone while it was sent: whether it arrived nobody can tell, so it did not.
        return sent && IsThere() ? SendResult::Sent : SendResult::Failed;
    }

    // CoreMIDI tells nothing of a driver's buffer: what it took has left, as far as anyone can know.
    SendResult HasDrained() override { return IsThere() ? SendResult::Sent : SendResult::Failed; }

private:
    bool IsThere() const { return ! mClient->HasHeardGone ({ mDestination, mEntity, mDevice }) && IsPresent (mDestination, false); }

    QV2_COREMIDI_EVENT_LISTS bool SendEventList (const juce::uint8* data, size_t size)
    {
        mWords.clear();

        if (! mPacker.PackPiece (data, size, mWords))
            return false;

        const auto listSize = CoreMidiSysexPacker::GetEventListSize (mWords);
        auto* list = mBuffer.Get<MIDIEventList> (listSize);
        auto* packet = MIDIEventListInit (list, kMIDIProtocol_1_0);

        for (size_t i = 0; i < mWords.size() && packet != nullptr; i += (size_t) CoreMidiSysexPacker::GetPacketWordCount (mWords[i]))
            packet = MIDIEventListAdd (list, listSize, packet, 0, (ByteCount) CoreMidiSysexPacker::GetPacketWordCount (mWords[i]), mWords.data() + i);

        return packet != nullptr && MIDISendEventList (mClient->GetOutputPort(), mDestination, list) == noErr;
    }

    bool SendPacketList (const juce::uint8* data, size_t size)
    {
        mSpans.clear();

        if (! mBuilder.BuildPiece (data, size, mSpans))
            return false;

        const auto listSize = CoreMidiPacketListBuilder::GetListSize (mSpans);
        auto* list = mBuffer.Get<MIDIPacketList> (listSize);
        auto* packet = MIDIPacketListInit (list);

        for (const auto& span : mSpans)
            if (packet != nullptr)
                packet = MIDIPacketListAdd (list, listSize, packet, 0, span.size, data + span.offset);

        return packet != nullptr && MIDISend (mClient->GetOutputPort(), mDestination, list) == noErr;
    }

    std::shared_ptr<Client> mClient;
    const MIDIEndpointRef mDestination;
    MIDIEntityRef mEntity = 0;
    MIDIDeviceRef mDevice = 0;
    const juce::String mName;
    const bool mEventLists;
    CoreMidiSysexGrouper mGrouper;
    std::vector<juce::uint8> mSend;
    CoreMidiSysexPacker mPacker;
    CoreMidiPacketListBuilder mBuilder;
    std::vector<juce::uint32> mWords;
    std::vector<CoreMidiPacketListBuilder::Span> mSpans;
    ListBuffer mBuffer;

    JUCE_DECLARE_NON_COPYABLE (CoreMidiOutput)
};

//==============================================================================
class CoreMidiPlatform::CoreMidiInput : public MidiPlatform::Input
{
public:
    CoreMidiInput (std::shared_ptr<Client> client, MIDIEndpointRef source, const juce::String& name, InputCallback* callback)
        : mClient (std::move (client)),
          mSource (source),
          mName (name),
          mDelivery ("CoreMIDI input " + name, *this, callback)
    {
        mId = Registry().Add (*this);
    }

    ~CoreMidiInput() override
    {
        // Out of the registry first: a read running now is waited for, and any read CoreMIDI
        // starts after, whether or not MIDIPortDispose waits for it, finds nothing.
        Registry().Remove (mId);

        if (mPort != 0)
            MIDIPortDispose (mPort);

        mDelivery.Stop();
    }

    bool Open (bool eventLists)
    {
        const OwnedString name { CFStringCreateWithCString (kCFAllocatorDefault, ("from " + mName).toRawUTF8(), kCFStringEncodingUTF8) };

        if (eventLists)
            if (QV2_COREMIDI_HAS_EVENT_LISTS)
                return CreateEventListPort (name.ref) == noErr;

        return MIDIInputPortCreate (mClient->GetClient(), name.ref, ReadPacketList, CallbackRegistry<CoreMidiInput>::ToRefCon (mId), &mPort) == noErr;
    }

    juce::String GetName() const override { return mName; }

    // Connected from the first start on, so that what arrives while delivery is stopped for a
    // moment is kept and delivered once it starts again.
    void Start() override
    {
        mDelivery.Start();

        if (! mConnected)
            mConnected = MIDIPortConnectSource (mPort, mSource, nullptr) == noErr;
    }

    void Stop() override { mDelivery.Stop(); }

private:
    static CallbackRegistry<CoreMidiInput>& Registry()
    {
        // Never destroyed: CoreMIDI may call after the statics have gone.
        static auto& registry = *new CallbackRegistry<CoreMidiInput>();
        return registry;
    }

    // CoreMIDI takes a block, the compiler extension of Apple's; the stand-in a C++ callable.
    QV2_COREMIDI_EVENT_LISTS OSStatus CreateEventListPort (CFStringRef name)
    {
        const auto refCon = CallbackRegistry<CoreMidiInput>::ToRefCon (mId);
#if __APPLE__
        return MIDIInputPortCreateWithProtocol (mClient->GetClient(), name, kMIDIProtocol_1_0, &mPort, ^(const MIDIEventList* list, void*) {
          ReadEventList (list, refCon);
        });
#else
        return MIDIInputPortCreateWithProtocol (mClient->GetClient(), name, kMIDIProtocol_1_0, &mPort, [refCon] (const MIDIEventList* list, void*)
                                                { ReadEventList (list, refCon); });
#endif
    }

    static void ReadPacketList (const MIDIPacketList* list, void* refCon, void*)
    {
        Registry().Call (refCon, [list] (CoreMidiInput& input)
                         {
                             const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
                             const auto* packet = &list->packet[0];

                             for (UInt32 i = 0; i < list->numPackets; ++i)
                             {
                                 // A packet lies wherever the one before ended: its fields are read byte by byte.
                                 const auto* bytes = reinterpret_cast<const juce::uint8*> (packet);
                                 UInt16 length = 0;
                                 std::memcpy (&length, bytes + offsetof (MIDIPacket, length), sizeof (length));
                                 input.mJoiner.AddPacketBytes (bytes + offsetof (MIDIPacket, data), length, now, input.mMessages);
                                 packet = MIDIPacketNext (packet);
                             }

                             input.Deliver(); });
    }

    QV2_COREMIDI_EVENT_LISTS static void ReadEventList (const MIDIEventList* list, const void* refCon)
    {
        Registry().Call (refCon, [list] (CoreMidiInput& input)
                         {
                             const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
                             const auto* packet = &list->packet[0];

                             for (UInt32 i = 0; i < list->numPackets; ++i)
                             {
                                 input.mJoiner.AddEventWords (packet->words, packet->wordCount, now, input.mMessages);
                                 packet = MIDIEventPacketNext (packet);
                             }

                             input.Deliver(); });
    }

    void Deliver()
    {
        for (const auto& message : mMessages)
            mDelivery.Push (message);

        mMessages.clearQuick();
    }

    std::shared_ptr<Client> mClient;
    const MIDIEndpointRef mSource;
    const juce::String mName;
    MidiDeliveryQueue mDelivery;
    MIDIPortRef mPort = 0;
    bool mConnected = false;
    juce::uint64 mId = 0;

    // Touched only by a read, under the registry's lock.
    CoreMidiInputJoiner mJoiner;
    juce::Array<juce::MidiMessage> mMessages;

    JUCE_DECLARE_NON_COPYABLE (CoreMidiInput)
};

//==============================================================================
CoreMidiPlatform::CoreMidiPlatform (Calls calls)
    : mClient (std::make_shared<Client>())
{
    if (calls == Calls::EventLists)
        if (QV2_COREMIDI_HAS_EVENT_LISTS)
            mEventLists = true;
}

CoreMidiPlatform::~CoreMidiPlatform() = default;

bool CoreMidiPlatform::IsAvailable() const noexcept
{
    return mClient->IsAvailable();
}

juce::StringArray CoreMidiPlatform::GetInputDeviceNames()
{
    return NamesOf (ListEndpoints (true));
}

juce::StringArray CoreMidiPlatform::GetOutputDeviceNames()
{
    return NamesOf (ListEndpoints (false));
}

std::unique_ptr<MidiPlatform::Input> CoreMidiPlatform::OpenInputDevice (int index, InputCallback* callback)
{
    const auto sources = ListEndpoints (true);

    if (! IsAvailable() || ! juce::isPositiveAndBelow (index, (int) sources.size()) || callback == nullptr)
        return nullptr;

    auto input = std::make_unique<CoreMidiInput> (mClient, sources[(size_t) index], NameOf (sources[(size_t) index]), callback);
    return input->Open (mEventLists) ? std::move (input) : nullptr;
}

std::unique_ptr<MidiPlatform::Output> CoreMidiPlatform::OpenOutputDevice (int index)
{
    const auto destinations = ListEndpoints (false);

    if (! IsAvailable() || ! juce::isPositiveAndBelow (index, (int) destinations.size()))
        return nullptr;

    return std::make_unique<CoreMidiOutput> (mClient, destinations[(size_t) index], NameOf (destinations[(size_t) index]), mEventLists);
}
