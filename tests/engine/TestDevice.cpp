/*
 * Plays the device's side of the virtual MIDI platform. The constructor fills one record per port
 * and then registers with the platform, Plug lists the endpoints, and MessageSent takes what the
 * host sends: an Identity Request is counted and perhaps answered, anything else is recorded as
 * firmware and checked for SysEx framing. Tests steer it through the setters and read the records
 * through the getters. All of them share the port map under mLock.
 */
#include "TestDevice.h"

#include "engine/Controller.h"

const juce::StringArray TestDevice::smPortNames { "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics" };

TestDevice::TestDevice (VirtualMidiPlatform& platform)
    : mPlatform (platform)
{
    // Paired by index with smPortNames, so the order there decides that Control gets 0x00, Audio
    // 0x10 and Graphics 0x20. A further port name needs a further code.
    const juce::uint8 codes[] = { 0x00, 0x10, 0x20 };

    for (int i = 0; i < smPortNames.size(); ++i)
        mPorts[smPortNames[i]].processorCode = codes[i];

    SetVersion ("Qorvan mkII Control", 0, 0, 4, 1);
    SetVersion ("Qorvan mkII Audio", 0, 3, 2, 7);
    SetVersion ("Qorvan mkII Graphics", 0, 3, 2, 7);

    // Comes last, so the port records are complete before the platform can deliver a message.
    mPlatform.AddDevice (this);
}

TestDevice::~TestDevice()
{
    // Ends the registration before the members that MessageSent uses are destroyed.
    mPlatform.RemoveDevice (this);
}

void TestDevice::Plug()
{
    const juce::ScopedLock sl (mLock);

    for (const auto& name : smPortNames)
    {
        mDeviceIds.add (mPlatform.PlugInputDevice (name));
        mDeviceIds.add (mPlatform.PlugOutputDevice (name));
    }
}

void TestDevice::Unplug()
{
    const juce::ScopedLock sl (mLock);

    for (auto id : mDeviceIds)
        mPlatform.UnplugDevice (id);

    // Emptied so that a second Unplug, or one after MessageSent has already unplugged the device,
    // finds nothing to remove.
    mDeviceIds.clear();
}

void TestDevice::SetAnswering (bool answering)
{
    const juce::ScopedLock sl (mLock);
    mAnswering = answering;
}

void TestDevice::SetVersion (const juce::String& portName, juce::uint8 a, juce::uint8 b, juce::uint8 c, juce::uint8 d)
{
    const juce::ScopedLock sl (mLock);
    // Indexing creates a missing entry, so an unknown name becomes a new port with processor code
    // 0, which MessageSent will then accept.
    auto& port = mPorts[portName];
    port.version[0] = a;
    port.version[1] = b;
    port.version[2] = c;
    port.version[3] = d;
}

void TestDevice::UnplugAfterPieces (const juce::String& portName, int pieces)
{
    const juce::ScopedLock sl (mLock);
    mPorts[portName].unplugAfterPieces = pieces;
}

std::vector<juce::uint8> TestDevice::GetReceived (const juce::String& portName) const
{
    const juce::ScopedLock sl (mLock);
    const auto found = mPorts.find (portName);
    return found != mPorts.end() ? found->second.received : std::vector<juce::uint8>();
}

// Also cancels a planned unplug, so call UnplugAfterPieces after this, not before. Versions,
// processor codes, the answering switch and the plugged endpoints are kept.
void TestDevice::ClearReceived()
{
    const juce::ScopedLock sl (mLock);

    for (auto& [name, port] : mPorts)
    {
        port.received.clear();
        port.pieces = 0;
        port.identityRequests = 0;
        port.inSysEx = false;
        port.broken = false;
        port.unplugAfterPieces = -1;
    }
}

int TestDevice::GetNumPieces (const juce::String& portName) const
{
    const juce::ScopedLock sl (mLock);
    const auto found = mPorts.find (portName);
    return found != mPorts.end() ? found->second.pieces : 0;
}

int TestDevice::GetNumIdentityRequests (const juce::String& portName) const
{
    const juce::ScopedLock sl (mLock);
    const auto found = mPorts.find (portName);
    return found != mPorts.end() ? found->second.identityRequests : 0;
}

bool TestDevice::HasBrokenStream (const juce::String& portName) const
{
    const juce::ScopedLock sl (mLock);
    const auto found = mPorts.find (portName);
    return found != mPorts.end() && found->second.broken;
}

juce::MidiMessage TestDevice::MakeIdentityReply (juce::uint8 processorCode, const juce::uint8 (&version)[4])
{
    // The 35 bytes exclude F0 and F7, which createSysExMessage adds to make 37. Version 0, 3, 2, 7
    // lands in data[10] to data[13], and the bytes after the processor code stay zero.
    juce::uint8 data[35] = { 0x7e, 0x7f, 0x06, 0x02, 0x00, Controller::smManufacturerIdByte2, Controller::smManufacturerIdByte3, Controller::smFamilyByte, 0x01, 0x00 };

    for (int i = 0; i < 4; ++i)
        data[10 + i] = version[i];

    data[14] = processorCode;
    return juce::MidiMessage::createSysExMessage (data, (int) sizeof (data));
}

void TestDevice::MessageSent (const VirtualMidiPlatform::SentMessage& sent)
{
    const juce::ScopedLock sl (mLock);
    const auto found = mPorts.find (sent.deviceName);

    if (found == mPorts.end())
        return;

    auto& port = found->second;
    // The whole message has to equal these six bytes; a request joined to other bytes would be
    // recorded as firmware.
    const std::vector<juce::uint8> request (Controller::smDeviceInquiryMessage, Controller::smDeviceInquiryMessage + 6);

    if (sent.bytes == request)
    {
        // Its status byte ends a transfer that was cut short.
        port.inSysEx = false;
        ++port.identityRequests;

        // Runs with mLock held. The lock is re-entrant, so a call back into this class on the same
        // thread does not block.
        if (mAnswering)
            mPlatform.SendToHost (sent.deviceName, MakeIdentityReply (port.processorCode, port.version));

        return;
    }

    // inSysEx outlives the call, so one SysEx may span many pieces: F0 01 followed by 02 F7 is
    // fine, but F0 01 followed by F0 02 marks the stream broken. Once set, broken stays set until
    // ClearReceived.
    for (auto byte : sent.bytes)
    {
        if (byte == 0xf0)
        {
            port.broken = port.broken || port.inSysEx;
            port.inSysEx = true;
        }
        else if (byte == 0xf7)
        {
            port.broken = port.broken || ! port.inSysEx;
            port.inSysEx = false;
        }
        else if (! port.inSysEx)
        {
            port.broken = true;
        }
    }

    port.received.insert (port.received.end(), sent.bytes.begin(), sent.bytes.end());
    ++port.pieces;

    // Compared after counting, so with a limit of 3 the third piece is still recorded before the
    // endpoints of all ports go. The default of -1 never matches, nor does 0.
    if (port.pieces == port.unplugAfterPieces)
    {
        for (auto id : mDeviceIds)
            mPlatform.UnplugDevice (id);

        mDeviceIds.clear();
    }
}
