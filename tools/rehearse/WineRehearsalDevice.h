#pragma once

#include "RehearsalDevice.h"

#include <map>

/**
    The updater on the product's own WinMM platform, calling winmm.dll, under Wine, with the
    emulated device as the MIDI driver that Wine's winmm loads (tools/emulator/winmm, installed in
    the Windows tree's Wine prefix by tests/windows/wine-run). The driver is in this process but
    apart from the rehearsal: it is told its mode and its folder through the environment before
    winmm loads it, and asked for its records through the one call it adds for that.

    The driver's modes: synchronous, queued, busy, stalled, stalled-call (a call that holds a
    minute), unplugged (the whole device, once the audio port has taken 300 pieces of the update),
    held (another program holds the outputs).
*/
class WineRehearsalDevice : public RehearsalDevice
{
public:
    explicit WineRehearsalDevice (const juce::String& driverMode);
    ~WineRehearsalDevice() override;

    std::unique_ptr<MidiPlatform> CreatePlatform() override;
    bool Connect (juce::String& error) override;
    void Disconnect() override;
    void UnplugAfterPieces (const juce::String& portName, int pieces) override;
    void ClearRecords() override;
    PortRecord GetRecord (const juce::String& portName) override;

    /** DIR/Control.bin and so on: the bytes of every buffer the driver was handed, in order;
        DIR/Control.sends: one line per call, its byte count. */
    bool CaptureHanded (const juce::File& directory, juce::String& error) override;

    /** The driver modes the rehearsal knows. */
    static const juce::StringArray smDriverModes;

private:
    bool Ask (const juce::String& command);

    const juce::String mDriverMode;
    juce::TemporaryFile mFolder;
    bool (__stdcall* mCommand) (const char*) = nullptr;
    bool mHaveReport = false;
    std::map<juce::String, PortRecord> mRecords;

    JUCE_DECLARE_NON_COPYABLE (WineRehearsalDevice)
};
