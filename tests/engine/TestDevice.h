#pragma once

#include "midi/VirtualMidiPlatform.h"

#include <map>
#include <vector>

/**
    A small stand-in for the device behind the virtual platform: three processors, one port each,
    that answer the Identity Request and keep what each port received, checking that the SysEx
    streams on a port never interleave.
*/
class TestDevice : public VirtualMidiPlatform::Device
{
public:
    static const juce::StringArray smPortNames;

    explicit TestDevice (VirtualMidiPlatform& platform);
    ~TestDevice() override;

    /** Lists the three ports' inputs and outputs with the platform, or takes them all away. */
    void Plug();
    void Unplug();

    /** Whether the processors answer Identity Requests (on their own port). */
    void SetAnswering (bool answering);
    void SetVersion (const juce::String& portName, juce::uint8 a, juce::uint8 b, juce::uint8 c, juce::uint8 d);

    /** Unplugs the whole device once that port has taken so many pieces of firmware. */
    void UnplugAfterPieces (const juce::String& portName, int pieces);

    /** The firmware bytes the port took, in order, without the Identity Requests. */
    std::vector<juce::uint8> GetReceived (const juce::String& portName) const;
    void ClearReceived();
    int GetNumPieces (const juce::String& portName) const;
    int GetNumIdentityRequests (const juce::String& portName) const;

    /** A SysEx began on the port before the one before it had ended, or data came outside one. */
    bool HasBrokenStream (const juce::String& portName) const;

    /** The 37-byte Identity Reply a processor sends. */
    static juce::MidiMessage MakeIdentityReply (juce::uint8 processorCode, const juce::uint8 (&version)[4]);

    void MessageSent (const VirtualMidiPlatform::SentMessage& sent) override;

private:
    struct Port
    {
        juce::uint8 processorCode = 0;
        juce::uint8 version[4] = {};
        std::vector<juce::uint8> received;
        int pieces = 0;
        int identityRequests = 0;
        bool inSysEx = false;
        bool broken = false;
        int unplugAfterPieces = -1;
    };

    VirtualMidiPlatform& mPlatform;
    juce::CriticalSection mLock;
    std::map<juce::String, Port> mPorts;
    juce::Array<int> mDeviceIds;
    bool mAnswering = true;
};
