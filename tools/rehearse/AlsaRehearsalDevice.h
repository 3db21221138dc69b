#pragma once

#include "EmulatorProcess.h"
#include "RehearsalDevice.h"

#include <map>

/**
    The emulated device as a client of the ALSA sequencer in a process of its own
    (qv2-alsa-emulator), and the updater on the ALSA platform, or on the JUCE-backed one, which
    reaches the same sequencer. What the ports took is read from the report the emulator writes on
    request.
*/
class AlsaRehearsalDevice : public RehearsalDevice
{
public:
    explicit AlsaRehearsalDevice (bool overJuce = false);
    ~AlsaRehearsalDevice() override;

    std::unique_ptr<MidiPlatform> CreatePlatform() override;
    bool Connect (juce::String& error) override;
    void Disconnect() override;
    void UnplugAfterPieces (const juce::String& portName, int pieces) override;
    void ClearRecords() override;
    PortRecord GetRecord (const juce::String& portName) override;

private:
    static int IndexOf (const juce::String& portName);
    static juce::String FindEmulator();
    bool ReadReport();

    const bool mOverJuce;
    EmulatorProcess mEmulator;
    juce::TemporaryFile mReportDirectory;
    bool mHaveReport = false;
    std::map<juce::String, PortRecord> mRecords;

    JUCE_DECLARE_NON_COPYABLE (AlsaRehearsalDevice)
};
