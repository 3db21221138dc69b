#pragma once

#include "RehearsalDevice.h"
#include "midi/virtual/VirtualMidiPlatform.h"
#include "tools/emulator/EmulatedQorvan.h"
#include "tools/emulator/virtual/VirtualQorvanConnection.h"

/** The emulated device in this process, behind the virtual MIDI platform. */
class EmulatedRehearsalDevice : public RehearsalDevice
{
public:
    EmulatedRehearsalDevice();
    ~EmulatedRehearsalDevice() override;

    std::unique_ptr<MidiPlatform> CreatePlatform() override;
    bool Connect (juce::String& error) override;
    void Disconnect() override;
    void UnplugAfterPieces (const juce::String& portName, int pieces) override;
    void ClearRecords() override;
    PortRecord GetRecord (const juce::String& portName) override;

    /** What the model's port of that name took and found. */
    static PortRecord RecordOf (const EmulatedQorvan& device, const juce::String& portName);
    static bool FindProcessor (const juce::String& portName, EmulatedQorvan::Processor& processor);

private:
    EmulatedQorvan mDevice;
    VirtualMidiPlatform* mPlatform = nullptr;
    std::unique_ptr<VirtualQorvanConnection> mConnection;

    JUCE_DECLARE_NON_COPYABLE (EmulatedRehearsalDevice)
};
