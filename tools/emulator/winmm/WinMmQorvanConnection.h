#pragma once

#include "tools/emulator/EmulatedQorvan.h"

/**
    Puts an emulated QorvanII on the WinMM stand-in's driver as one USB MIDI device: three outputs
    and three inputs, named as Windows' USB audio driver names them ("Qorvan mkII",
    "MIDIOUT2 (Qorvan mkII)", ...) in the cable order. What the host hands an output goes to the
    model's port as it came; what the model sends comes in on the input of its cable. The ports
    are one USB function, so the model's unplug of any port takes all three.

    Plugged on construction. It must be destroyed before the model.
*/
class WinMmQorvanConnection : public EmulatedQorvan::Transport
{
public:
    explicit WinMmQorvanConnection (EmulatedQorvan& device);
    ~WinMmQorvanConnection() override;

    /** The name the driver gives the port's output, under which it keeps what was handed. */
    static std::string GetOutputName (EmulatedQorvan::Processor port);

    void SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message) override;
    void Unplug (EmulatedQorvan::Processor port) override;

private:
    EmulatedQorvan& mDevice;
    juce::CriticalSection mLock;
    int mDeviceNumber = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinMmQorvanConnection)
};
