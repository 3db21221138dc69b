#pragma once

#include "EmulatorProcess.h"
#include "RehearsalDevice.h"

#include <map>

/**
    The emulated device in a process of its own (qv2-alsa-emulator, a sequencer client, or
    qv2-usb-emulator, a USB device), and the updater on the ALSA platform, or on the JUCE-backed
    one, which reaches the same sequencer. What the ports took is read from the report the
    emulator writes on request; commands go to the emulator as they are.
*/
class AlsaRehearsalDevice : public RehearsalDevice
{
public:
    /** The emulator program, looked for in the environment variable, beside this program, in
        the build's folder of that name, or else in PATH; the updater on the JUCE-backed platform
        when overJuce is set. */
    AlsaRehearsalDevice (const juce::String& buildFolder, const juce::String& programName, const juce::String& environmentVariable, bool overJuce = false);
    ~AlsaRehearsalDevice() override;

    std::unique_ptr<MidiPlatform> CreatePlatform() override;
    bool Connect (juce::String& error) override;
    void Disconnect() override;
    void UnplugAfterPieces (const juce::String& portName, int pieces) override;
    void ClearRecords() override;
    PortRecord GetRecord (const juce::String& portName) override;
    double GetLimitSeconds() override { return mLimitSeconds; }
    bool Command (const juce::String& command, juce::String& error) override;

private:
    static int IndexOf (const juce::String& portName);
    juce::String FindEmulator() const;
    bool ReadReport();

    const juce::String mBuildFolder, mProgramName, mEnvironmentVariable;
    const bool mOverJuce;
    EmulatorProcess mEmulator;
    juce::TemporaryFile mReportDirectory;
    bool mHaveReport = false;
    std::map<juce::String, PortRecord> mRecords;
    double mLimitSeconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE (AlsaRehearsalDevice)
};
