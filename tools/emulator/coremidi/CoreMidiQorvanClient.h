#pragma once

#include "tools/emulator/EmulatedQorvan.h"

#include <array>

struct MIDIPacketList;

/**
    Puts an emulated QorvanII on CoreMIDI as a program does: one client with a virtual source and
    a virtual destination per port, each named as the device's port. What arrives at a destination
    goes to the model's port as it came, one packet at a time; what the model sends leaves from
    the port's source in one packet list. The model's unplug disposes the port's two endpoints.

    On a Mac the endpoints are the MIDI server's; elsewhere the CoreMIDI stand-in's.
*/
class CoreMidiQorvanClient : public EmulatedQorvan::Transport
{
public:
    explicit CoreMidiQorvanClient (EmulatedQorvan& device);
    ~CoreMidiQorvanClient() override;

    /** Whether the client and all its endpoints were made. */
    bool IsOpen() const noexcept { return mOpen; }

    bool IsPlugged (EmulatedQorvan::Processor port) const;

    void SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message) override;
    void Unplug (EmulatedQorvan::Processor port) override;

private:
    struct Port
    {
        CoreMidiQorvanClient* owner = nullptr;
        EmulatedQorvan::Processor processor = EmulatedQorvan::Control;
        juce::uint32 source = 0;
        juce::uint32 destination = 0;
    };

    static void Read (const MIDIPacketList* list, void* refCon, void* connRefCon);

    EmulatedQorvan& mDevice;
    juce::uint32 mClient = 0;
    bool mOpen = false;
    std::array<Port, EmulatedQorvan::smNumProcessors> mPorts;
    mutable juce::CriticalSection mLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoreMidiQorvanClient)
};
