#include "WineRehearsalDevice.h"

#ifndef WIN32_LEAN_AND_MEAN
    #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

const juce::StringArray WineRehearsalDevice::smDriverModes { "synchronous", "queued", "busy", "stalled", "stalled-call", "unplugged", "held" };

WineRehearsalDevice::WineRehearsalDevice (const juce::String& driverMode)
    : mDriverMode (driverMode),
      mFolder ("qv2-wine-device")
{
    // Read by the driver when winmm loads it, at the platform's first call.
    SetEnvironmentVariableW (L"QV2_WINE_DEVICE", mFolder.getFile().getFullPathName().toWideCharPointer());
    SetEnvironmentVariableW (L"QV2_WINE_DEVICE_MODE", (driverMode == "unplugged" ? juce::String ("unplugged:300") : driverMode).toWideCharPointer());
}

WineRehearsalDevice::~WineRehearsalDevice()
{
    mFolder.getFile().deleteRecursively();
}

std::unique_ptr<MidiPlatform> WineRehearsalDevice::CreatePlatform()
{
    // The product's own: on Windows the default platform is the WinMM one, which calls winmm.dll.
    return MidiPlatform::CreateDefault();
}

bool WineRehearsalDevice::Connect (juce::String& error)
{
    if (! smDriverModes.contains (mDriverMode))
    {
        error = "the Wine driver has no mode " + mDriverMode.quoted();
        return false;
    }

    // The module winmm loads (or will): the same one, as Windows loads a DLL once per process.
    if (auto* module = LoadLibraryW (L"wineqv2.drv"))
        mCommand = reinterpret_cast<bool (__stdcall*) (const char*)> (reinterpret_cast<void*> (GetProcAddress (module, "QV2DriverCommand")));

    if (mCommand == nullptr)
    {
        error = "no emulated device as Wine's MIDI driver: run under Wine in the Windows tree's own prefix (tests/windows/wine-run)";
        return false;
    }

    return true;
}

void WineRehearsalDevice::Disconnect()
{
}

// The driver unplugs by its mode only ("unplugged": after 300 pieces of the audio port).
void WineRehearsalDevice::UnplugAfterPieces (const juce::String&, int)
{
}

bool WineRehearsalDevice::Ask (const juce::String& command)
{
    return mCommand != nullptr && mCommand (command.toRawUTF8());
}

void WineRehearsalDevice::ClearRecords()
{
    Ask ("clear");
    mHaveReport = false;
}

RehearsalDevice::PortRecord WineRehearsalDevice::GetRecord (const juce::String& portName)
{
    if (! mHaveReport)
    {
        const auto directory = mFolder.getFile().getChildFile ("report");
        double limitSeconds = 0.0;
        mHaveReport = Ask ("report " + directory.getFullPathName());

        if (mHaveReport)
            ReadEmulatorReport (directory, mRecords, limitSeconds);
    }

    if (! mHaveReport)
    {
        PortRecord missing;
        missing.problems.add ("the Wine driver wrote no report");
        return missing;
    }

    return mRecords[portName];
}

bool WineRehearsalDevice::CaptureHanded (const juce::File& directory, juce::String& error)
{
    if (Ask ("capture " + directory.getFullPathName()))
        return true;

    error = "the Wine driver could not write its capture into " + directory.getFullPathName();
    return false;
}
