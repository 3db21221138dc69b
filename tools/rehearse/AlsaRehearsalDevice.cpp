#include "AlsaRehearsalDevice.h"

#include "midi/alsa/AlsaMidiPlatform.h"
#include "midi/juce/JuceMidiPlatform.h"

namespace
{
const char* const portNames[] = { "Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics" };
}

AlsaRehearsalDevice::AlsaRehearsalDevice (const juce::String& buildFolder, const juce::String& programName, const juce::String& environmentVariable, bool overJuce)
    : mBuildFolder (buildFolder),
      mProgramName (programName),
      mEnvironmentVariable (environmentVariable),
      mOverJuce (overJuce),
      mReportDirectory ("qv2-rehearse")
{
}

AlsaRehearsalDevice::~AlsaRehearsalDevice()
{
    Disconnect();
    mReportDirectory.getFile().deleteRecursively();
}

std::unique_ptr<MidiPlatform> AlsaRehearsalDevice::CreatePlatform()
{
    if (mOverJuce)
        return std::make_unique<JuceMidiPlatform>();

    return std::make_unique<AlsaMidiPlatform>();
}

juce::String AlsaRehearsalDevice::FindEmulator() const
{
    const auto named = juce::SystemStats::getEnvironmentVariable (mEnvironmentVariable, {});

    if (named.isNotEmpty())
        return named;

    // Beside the rehearsal once installed, or in its own folder of the build; else from PATH.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    for (const auto& candidate : { self.getSiblingFile (mProgramName),
                                   self.getParentDirectory().getSiblingFile (mBuildFolder).getChildFile (mProgramName) })
        if (candidate.existsAsFile())
            return candidate.getFullPathName();

    return mProgramName;
}

bool AlsaRehearsalDevice::Connect (juce::String& error)
{
    return mEmulator.Start (FindEmulator(), error);
}

void AlsaRehearsalDevice::Disconnect()
{
    mEmulator.Stop();
}

int AlsaRehearsalDevice::IndexOf (const juce::String& portName)
{
    for (int i = 0; i < 3; ++i)
        if (portName == portNames[i])
            return i;

    return -1;
}

void AlsaRehearsalDevice::UnplugAfterPieces (const juce::String& portName, int pieces)
{
    juce::String error;

    if (const auto index = IndexOf (portName); index >= 0)
        if (! mEmulator.Command ("unplug " + juce::String (index) + " " + juce::String (pieces), 5000, error))
            std::cerr << "rehearse: " << error << std::endl;
}

void AlsaRehearsalDevice::ClearRecords()
{
    juce::String error;

    if (! mEmulator.Command ("clear", 5000, error))
        std::cerr << "rehearse: " << error << std::endl;

    mHaveReport = false;
}

bool AlsaRehearsalDevice::Command (const juce::String& command, juce::String& error)
{
    // A replug waits for the kernel to remove the card and make it again.
    return mEmulator.Command (command, 30000, error);
}

bool AlsaRehearsalDevice::ReadReport()
{
    const auto directory = mReportDirectory.getFile();
    juce::String error;

    if (! mEmulator.Command ("report " + directory.getFullPathName(), 30000, error))
    {
        std::cerr << "rehearse: no report from the emulator: " << error << std::endl;
        return false;
    }

    ReadEmulatorReport (directory, mRecords, mLimitSeconds);
    return true;
}

RehearsalDevice::PortRecord AlsaRehearsalDevice::GetRecord (const juce::String& portName)
{
    if (! mHaveReport)
        mHaveReport = ReadReport();

    if (! mHaveReport)
    {
        PortRecord missing;
        missing.problems.add ("the emulator wrote no report");
        return missing;
    }

    return mRecords[portName];
}
