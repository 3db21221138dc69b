#pragma once

#include "RehearsalDevice.h"
#include "tools/emulator/EmulatedQorvan.h"

/**
    The emulated device in this process as a USB MIDI device of the WinMM stand-in's driver, its
    ports named as Windows' USB audio driver names them ("Qorvan mkII", "MIDIOUT2 (Qorvan mkII)",
    ...), and the updater on the WinMM platform. The driver's mode is the rehearsal's choice:
    synchronous, queued, busy, stalled (from the update on), or unplugged (the whole device, once
    the audio port has taken 300 pieces of the update).
*/
class WinMmRehearsalDevice : public RehearsalDevice,
                             private EmulatedQorvan::Transport
{
public:
    explicit WinMmRehearsalDevice (const juce::String& driverMode);
    ~WinMmRehearsalDevice() override;

    std::unique_ptr<MidiPlatform> CreatePlatform() override;
    bool Connect (juce::String& error) override;
    void Disconnect() override;
    void UnplugAfterPieces (const juce::String& portName, int pieces) override;
    void ClearRecords() override;
    PortRecord GetRecord (const juce::String& portName) override;

    /** DIR/Control.bin and so on: the bytes of every buffer handed to midiOutLongMsg, in order;
        DIR/Control.sends: one line per call, its byte count. */
    bool CaptureHanded (const juce::File& directory, juce::String& error) override;

    /** The driver modes the rehearsal knows. */
    static const juce::StringArray smDriverModes;

private:
    void SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message) override;
    void Unplug (EmulatedQorvan::Processor port) override;

    const juce::String mDriverMode;
    EmulatedQorvan mDevice;
    juce::CriticalSection mLock;
    int mDeviceNumber = 0;

    JUCE_DECLARE_NON_COPYABLE (WinMmRehearsalDevice)
};
