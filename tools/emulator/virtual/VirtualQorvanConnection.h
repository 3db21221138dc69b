#pragma once

#include "midi/virtual/VirtualMidiPlatform.h"
#include "tools/emulator/EmulatedQorvan.h"

/**
    Puts an emulated QorvanII on a virtual MIDI platform: three input and three output devices
    under the device's port names, what the host sends to an output goes to the model's port, and
    what the model sends comes in on the input of that name.

    Attached and plugged on construction. It must be destroyed before the platform (declare it after
    the MidiManager that owns the platform) and before the model.
*/
class VirtualQorvanConnection : public EmulatedQorvan::Transport,
                                private VirtualMidiPlatform::Device
{
public:
    VirtualQorvanConnection (VirtualMidiPlatform& platform, EmulatedQorvan& device, bool plugIn = true);
    ~VirtualQorvanConnection() override;

    /** Plugs the ports that are not plugged, each input and output at the end of the lists. */
    void Plug();

    /** Unplugs every port. */
    void UnplugAll();

    bool IsPlugged (EmulatedQorvan::Processor port) const;

    void SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message) override;
    void Unplug (EmulatedQorvan::Processor port) override;

private:
    void MessageSent (const VirtualMidiPlatform::SentMessage& sent) override;

    struct Ids
    {
        int input = 0;
        int output = 0;
    };

    VirtualMidiPlatform& mPlatform;
    EmulatedQorvan& mDevice;
    juce::CriticalSection mLock;
    Ids mIds[EmulatedQorvan::smNumProcessors];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualQorvanConnection)
};
