#pragma once

#include "RehearsalDevice.h"
#include "tools/emulator/EmulatedQorvan.h"
#include "tools/emulator/winmm/WinMmQorvanConnection.h"

/**
    The emulated device in this process as a USB MIDI device of the WinMM stand-in's driver
    (WinMmQorvanConnection), and the updater on the WinMM platform. The driver's mode is the rehearsal's choice:
    synchronous, queued, busy, stalled (from the update on), or unplugged (the whole device, once
    the audio port has taken 300 pieces of the update).
*/
class WinMmRehearsalDevice : public RehearsalDevice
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
    const juce::String mDriverMode;
    EmulatedQorvan mDevice;
    std::unique_ptr<WinMmQorvanConnection> mConnection;

    JUCE_DECLARE_NON_COPYABLE (WinMmRehearsalDevice)
};
