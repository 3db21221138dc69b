#pragma once

#include "RehearsalDevice.h"
#include "tools/emulator/EmulatedQorvan.h"
#include "tools/emulator/coremidi/CoreMidiQorvanClient.h"

/**
    The emulated device in this process as a CoreMIDI client with virtual endpoints, and the
    updater on the CoreMIDI platform: on a Mac through the system's MIDI server, elsewhere through
    the CoreMIDI stand-in, which also keeps what the platform handed to it for the capture.
*/
class CoreMidiRehearsalDevice : public RehearsalDevice
{
public:
    /** With packetListsOnly the platform sends with MIDISend, its default; else with
        MIDISendEventList where the system has it. */
    explicit CoreMidiRehearsalDevice (bool packetListsOnly);
    ~CoreMidiRehearsalDevice() override;

    std::unique_ptr<MidiPlatform> CreatePlatform() override;
    bool Connect (juce::String& error) override;
    void Disconnect() override;
    void UnplugAfterPieces (const juce::String& portName, int pieces) override;
    void ClearRecords() override;
    PortRecord GetRecord (const juce::String& portName) override;

    /** DIR/Control.bin and so on: the packets' bytes handed over; or, with event lists,
        DIR/Control.ump and so on: the lists' words, little-endian; and DIR/Control.sends and so
        on: the MIDI 1.0 bytes of each call. Only on the stand-in. */
    bool CaptureHanded (const juce::File& directory, juce::String& error) override;

private:
    const bool mPacketListsOnly;
    EmulatedQorvan mDevice;
    std::unique_ptr<CoreMidiQorvanClient> mClient;

    JUCE_DECLARE_NON_COPYABLE (CoreMidiRehearsalDevice)
};
